#!/usr/bin/env python3
"""corvanta --find on a small archive made here: the CSV read back with the csv module,
the exit statuses, the messages that name the option, and a log folder left as it was."""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

STATION = sys.argv.pop(1) if len(sys.argv) > 1 else "corvanta"


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class FindCsv(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        root = cls.logs = os.path.join(cls.temp.name, "Logfiles")
        write(f"{root}/03-01-2026/Address03.txt", b'boot ok\r\nTEMP high, "41"\r\nlone lf temp\nlast\r\n')
        write(f"{root}/03-01-2026/Address07.txt", b"\xff\xfe temp \x80\r\nplain\r\n")
        write(f"{root}/03-01-2026/readme.md", b"temp\r\n")
        # 03-02-2026 has no folder
        write(f"{root}/03-03-2026/Address12.txt", b"temp low\nno end Temp")
        write(f"{root}/Events/2026-03-01.txt",
              b"2026-03-01 10:00:00 ALARM-ON unit 03\r\n"
              b"2026-03-01 10:00:00 ALARM-LINE unit 03: TEMP high\r\n"
              b"2026-03-01 11:00:00 LINE-SILENT line\r\n")
        cls.settings = os.path.join(cls.temp.name, "station.conf")
        with open(cls.settings, "w") as f:
            f.write(f"[Logs]\nFolder={root}\n")
        cls.before = cls.snapshot()

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    @classmethod
    def snapshot(cls):
        state = []
        for folder, _, files in sorted(os.walk(cls.logs)):
            for name in sorted(files):
                path = os.path.join(folder, name)
                state.append((path, os.stat(path).st_mtime_ns, os.stat(path).st_size))
        return state

    def find(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["TZ"] = "UTC0"
        done = subprocess.run([STATION, "--settings", self.settings, *args], capture_output=True, env=env, timeout=30)
        rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
        return done.returncode, rows, done.stderr.decode("utf-8", "replace")

    def test_rows_by_text_day_and_unit(self):
        header = ["day", "time", "unit", "source", "line", "text"]
        cases = [
            (["--find", "temp", "--from", "2026-03-01", "--to", "2026-03-03"],
             [["2026-03-01", "", "03", "log", "2", 'TEMP high, "41"'],
              ["2026-03-01", "", "03", "log", "3", "lone lf temp"],
              ["2026-03-01", "", "07", "log", "1", "\u00ff\u00fe temp \u0080"],
              ["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "2", "ALARM-LINE unit 03: TEMP high"],
              ["2026-03-03", "", "12", "log", "1", "temp low"],
              ["2026-03-03", "", "12", "log", "2", "no end Temp"]]),
            (["--find", "", "--from", "2026-03-01", "--to", "2026-03-01", "--units", "3", "--events"],
             [["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "1", "ALARM-ON unit 03"],
              ["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "2", "ALARM-LINE unit 03: TEMP high"]]),
            (["--find", "^(last|plain)$", "--regex", "--lines", "--from", "2026-03-01", "--to", "2026-03-01"],
             [["2026-03-01", "", "03", "log", "4", "last"], ["2026-03-01", "", "07", "log", "2", "plain"]]),
            (["--find", "\u00fe t", "--to", "2026-03-01", "--units", "0-10"],
             [["2026-03-01", "", "07", "log", "1", "\u00ff\u00fe temp \u0080"]]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                status, rows, _ = self.find(*args)
                self.assertEqual(status, 0)
                self.assertEqual(rows, [header] + expected)

    def test_no_rows_is_status_one_and_problems_are_named(self):
        status, rows, err = self.find("--find", "nowhere", "--from", "2026-03-01", "--to", "2026-03-03")
        self.assertEqual(status, 1)
        self.assertEqual(rows, [["day", "time", "unit", "source", "line", "text"]])
        self.assertIn("1 day without a folder: 2026-03-02", err)
        self.assertIn("readme.md", err)

    def test_bad_input_names_the_option(self):
        cases = [
            (["--find", "x", "--units", "7-3"], "--units: 7-3 runs the wrong way round"),
            (["--find", "x", "--units", "99"], "--units: 99 is not a unit"),
            (["--find", "x", "--from", "2026-03-03", "--to", "2026-03-01"], "--to: The to-day 2026-03-01 is before"),
            (["--find", "x", "--from", "2026-02-30"], "--from: 2026-02-30 is not a day"),
            (["--find", "temp(", "--regex"], "--find: Not a valid regular expression"),
            (["--find", "x", "--events", "--lines"], "--events"),
            (["--units", "3"], "--units needs --find"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                status, rows, err = self.find(*args)
                self.assertEqual(status, 2)
                self.assertEqual(rows, [])
                self.assertIn(message, err)

    def test_log_folder_is_left_as_it_was(self):
        self.find("--find", "", "--from", "2026-03-01", "--to", "2026-03-03")
        self.assertEqual(self.snapshot(), self.before)


if __name__ == "__main__":
    unittest.main()
