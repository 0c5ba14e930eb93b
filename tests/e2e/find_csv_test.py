#!/usr/bin/env python3
"""corvanta --find on a small archive made here: the CSV read back with the csv module,
the lines' times and the units' names, the exit statuses, the messages that name the option,
and a log folder left as it was."""
import csv
import io
import os
import subprocess
import sys
import tempfile
import unittest

STATION = sys.argv.pop(1) if len(sys.argv) > 1 else "corvanta"


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def time_record(offset, line, stamp):
    return f"{offset:012d} {fnv1a(line):08x} {stamp}\r\n".encode()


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
        # The times the station kept for unit 03's lines 2 and 4 (by offset; line 3's record is lost).
        write(f"{root}/03-01-2026/Address03.times",
              time_record(9, b'TEMP high, "41"', "2026-03-01T09:15:02+01:00") +
              time_record(39, b"last", "2026-03-01T09:20:00+01:00"))
        # 03-02-2026 has no folder
        write(f"{root}/03-03-2026/Address12.txt", b"temp low\nno end Temp")
        write(f"{root}/Events/2026-03-01.txt",
              b"2026-03-01 10:00:00 ALARM-ON unit 03\r\n"
              b"2026-03-01 10:00:00 ALARM-LINE unit 03: TEMP high\r\n"
              b"2026-03-01 11:00:00 LINE-SILENT line\r\n")
        cls.settings = os.path.join(cls.temp.name, "station.conf")
        with open(cls.settings, "w") as f:
            f.write(f"[Logs]\nFolder={root}\n[Units]\n03=Pompe \u00e0 eau, nord\n")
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

    def find(self, *args, settings=None):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env["TZ"] = "UTC0"
        done = subprocess.run([STATION, "--settings", settings or self.settings, *args], capture_output=True, env=env,
                              timeout=30)
        rows = list(csv.reader(io.StringIO(done.stdout.decode("utf-8"), newline="")))
        return done.returncode, rows, done.stderr.decode("utf-8", "replace")

    def test_rows_by_text_day_and_unit(self):
        header = ["day", "time", "unit", "source", "line", "text", "name"]
        pump = "Pompe \u00e0 eau, nord"
        cases = [
            (["--find", "temp", "--from", "2026-03-01", "--to", "2026-03-03"],
             [["2026-03-01", "2026-03-01T09:15:02+01:00", "03", "log", "2", 'TEMP high, "41"', pump],
              ["2026-03-01", "", "03", "log", "3", "lone lf temp", pump],
              ["2026-03-01", "", "07", "log", "1", "\u00ff\u00fe temp \u0080", ""],
              ["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "2", "ALARM-LINE unit 03: TEMP high",
               pump],
              ["2026-03-03", "", "12", "log", "1", "temp low", ""],
              ["2026-03-03", "", "12", "log", "2", "no end Temp", ""]]),
            (["--find", "", "--from", "2026-03-01", "--to", "2026-03-01", "--units", "3", "--events"],
             [["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "1", "ALARM-ON unit 03", pump],
              ["2026-03-01", "2026-03-01T10:00:00+00:00", "03", "event", "2", "ALARM-LINE unit 03: TEMP high",
               pump]]),
            (["--find", "^(last|plain)$", "--regex", "--lines", "--from", "2026-03-01", "--to", "2026-03-01"],
             [["2026-03-01", "2026-03-01T09:20:00+01:00", "03", "log", "4", "last", pump],
              ["2026-03-01", "", "07", "log", "2", "plain", ""]]),
            (["--find", "\u00fe t", "--to", "2026-03-01", "--units", "0-10"],
             [["2026-03-01", "", "07", "log", "1", "\u00ff\u00fe temp \u0080", ""]]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                status, rows, _ = self.find(*args)
                self.assertEqual(status, 0)
                self.assertEqual(rows, [header] + expected)

    def test_help_names_the_header_find_writes(self):
        _, rows, _ = self.find("--find", "nowhere", "--from", "2026-03-01", "--to", "2026-03-01")
        done = subprocess.run([STATION, "--help"], capture_output=True, timeout=30)
        self.assertEqual(done.returncode, 0)
        self.assertIn(f"({','.join(rows[0])})", done.stdout.decode())

    def test_no_rows_is_status_one_and_problems_are_named(self):
        status, rows, err = self.find("--find", "nowhere", "--from", "2026-03-01", "--to", "2026-03-03")
        self.assertEqual(status, 1)
        self.assertEqual(rows, [["day", "time", "unit", "source", "line", "text", "name"]])
        self.assertIn("1 day without a folder: 2026-03-02", err)
        self.assertIn("readme.md", err)

    def test_a_folder_or_file_that_cannot_be_read_is_status_two(self):
        missing = os.path.join(self.temp.name, "missing.conf")
        with open(missing, "w") as f:
            f.write(f"[Logs]\nFolder={self.temp.name}/NoSuchFolder\n")
        status, rows, err = self.find("--find", "x", settings=missing)
        self.assertEqual(status, 2)
        self.assertEqual(rows, [])
        self.assertIn("NoSuchFolder cannot be read", err)

        # A log file whose every read fails, whoever runs the test: the
        # process's own memory at address 0. The rows found are still printed.
        with tempfile.TemporaryDirectory() as other:
            write(f"{other}/03-01-2026/Address03.txt", b"temp one\r\n")
            os.makedirs(f"{other}/03-01-2026", exist_ok=True)
            os.symlink("/proc/self/mem", f"{other}/03-01-2026/Address04.txt")
            settings = os.path.join(other, "station.conf")
            with open(settings, "w") as f:
                f.write(f"[Logs]\nFolder={other}\n")
            status, rows, err = self.find("--find", "temp", "--from", "2026-03-01", "--to", "2026-03-01",
                                          settings=settings)
            self.assertEqual(status, 2, err)
            self.assertEqual(rows[1:], [["2026-03-01", "", "03", "log", "1", "temp one", ""]])
            self.assertIn("1 file could not be read", err)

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
