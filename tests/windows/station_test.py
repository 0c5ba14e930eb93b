#!/usr/bin/env python3
"""The Windows station (corvanta.exe --headless) under wine, on a COM port that
wine maps to the unit simulator's pseudo-terminal, publishing to the site bus
on a mosquitto broker started here on 127.0.0.1.

  station_test.py WINDOWS_BUILD LINUX_BUILD

The simulator and the Linux station (for the reference log) are the Linux
build's. Wine's COM port is mapped to the simulator's link, not to the
pseudo-terminal behind it, so that a line the simulator unplugs and plugs in
again is found under the same COM port. No other COM port is ever opened.
Then the windowed demo (corvanta-demo.exe) under wine and on Linux, its
autopilot working unit 05's Remote Keyboard: the key frames the simulator
receives from both must be the same bytes.
Prints the poll cadence it measured; fails on the first wrong result.
"""
import getpass
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

WINDOWS_BUILD, LINUX_BUILD = (os.path.abspath(a) for a in sys.argv[1:3])
COM = "COM9"  # wine's default COM1..4 are the machine's own serial ports
UNITSIM = os.path.join(LINUX_BUILD, "bin", "corvanta-unitsim")
LINUX_STATION = os.path.join(LINUX_BUILD, "bin", "corvanta")
STATION = os.path.join(WINDOWS_BUILD, "bin", "corvanta.exe")
DEMO = os.path.join(WINDOWS_BUILD, "bin", "corvanta-demo.exe")
LINUX_DEMO = os.path.join(LINUX_BUILD, "bin", "corvanta-demo")
SITE_PREFIX = "corvanta/v1/plant/win/"
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def mosquitto_dlls():
    """Where the build's libmosquitto.dll is: the prefix it was built with, bin/."""
    with open(os.path.join(WINDOWS_BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CORVANTA_WIN_MOSQUITTO:"):
                return os.path.join(line.split("=", 1)[1].strip(), "bin")
    return ""


def wine_env():
    qt = os.environ["CORVANTA_QT_MINGW"]
    env = dict(os.environ)
    env.update(WINEPREFIX=os.path.join(WINDOWS_BUILD, "wineprefix"), WINEDEBUG="-all",
               QT_PLUGIN_PATH=os.path.join(qt, "plugins"),
               WINEPATH=";".join([os.path.join(qt, "bin"), "/usr/lib/gcc/x86_64-w64-mingw32/12-posix",
                                  "/usr/x86_64-w64-mingw32/lib", mosquitto_dlls()]))
    return env


def wine(*args, **kwargs):
    return subprocess.run(["wine", *args], env=wine_env(), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, **kwargs)


def map_port(target):
    # The registry is read when the wine server starts: map, then restart it.
    wine("reg", "add", r"HKLM\Software\Wine\Ports", "/v", COM, "/t", "REG_SZ", "/d", target, "/f", check=True)
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-k"], env=wine_env(), **quiet)
    subprocess.run(["wineserver", "-w"], env=wine_env(), **quiet)
    # Started here, apart from the station, so that it holds none of the
    # station's pipes open and its own talk goes nowhere.
    subprocess.run(["wineserver", "-p10"], env=wine_env(), **quiet)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


class Simulator:
    def __init__(self, folder, *options, demo=True):
        self.link = os.path.join(folder, "sim.lnk")
        self.trace = open(os.path.join(folder, "sim.trace"), "w+")
        self.process = subprocess.Popen([UNITSIM, "--link", self.link, *(["--demo"] if demo else []), "--trace",
                                         *options],
                                        stdout=self.trace, stderr=subprocess.STDOUT)
        if not wait_for(lambda: os.path.islink(self.link), 10):
            raise SystemExit("the simulator made no line")

    def polls(self):
        """(seconds, unit) of every poll the simulator received, in order."""
        self.trace.flush()
        with open(self.trace.name) as f:
            found = []
            for line in f:
                m = re.match(r"(\d+):(\d+):([\d.]+) <- (\d\d) poll", line)
                if m:
                    found.append((int(m[1]) * 3600 + int(m[2]) * 60 + float(m[3]), int(m[4])))
            return found

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


    def lines(self):
        """What the simulator received, in order, without the times."""
        self.trace.flush()
        with open(self.trace.name) as f:
            return [line.split(" <- ", 1)[1].rstrip("\n") for line in f if " <- " in line]


class Broker:
    """Debian's mosquitto on 127.0.0.1 and a free port, without persistence."""

    def __init__(self, folder):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        config = os.path.join(folder, "mosquitto.conf")
        with open(config, "w") as f:
            # Started as root, the broker would otherwise run as user mosquitto.
            f.write("listener %d 127.0.0.1\nallow_anonymous true\nlog_dest none\nuser %s\n"
                    % (self.port, getpass.getuser()))
        self.process = subprocess.Popen(["mosquitto", "-c", config], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        if not wait_for(self.accepting, 10):
            raise SystemExit("the broker did not start")

    def accepting(self):
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def subscribe(self, topic, *options):
        return ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(self.port), "-t", SITE_PREFIX + topic, *options]

    def stop(self):
        self.process.terminate()
        self.process.wait(5)


def logs_of(folder):
    """Every unit log's bytes, by file name, across the folder's days."""
    files = {}
    for day in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if day == "Events" or not os.path.isdir(os.path.join(folder, day)):
            continue
        for name in os.listdir(os.path.join(folder, day)):
            if name.endswith(".txt"):
                with open(os.path.join(folder, day, name), "rb") as f:
                    files[name] = files.get(name, b"") + f.read()
    return files


def journal_of(folder):
    events = os.path.join(folder, "Events")
    text = ""
    for name in sorted(os.listdir(events)) if os.path.isdir(events) else []:
        if re.match(r"\d{4}-\d\d-\d\d\.txt$", name):
            with open(os.path.join(events, name), encoding="utf-8", errors="replace") as f:
                text += f.read()
    return text


def run_station(command, seconds, stop, errors_file):
    errors = open(errors_file, "w+")
    process = subprocess.Popen(command, env=wine_env(), stdout=subprocess.DEVNULL, stderr=errors)
    try:
        stop(process)
    finally:
        deadline = time.monotonic() + seconds
        while process.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if process.poll() is None:
            process.kill()
        process.wait()
    errors.seek(0)
    return errors.read()


def files_under(folder):
    """Every file under a folder, by its path there, and its bytes."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            with open(os.path.join(root, name), "rb") as f:
                files[os.path.relpath(os.path.join(root, name), folder)] = f.read()
    return files


def folder_lock(folder):
    """A second station on a log folder that a running one holds, headless on
    the same port and on another, and windowed: each refused before it reads
    or writes anything there, the holder's files byte for byte as they were."""
    here = os.path.join(folder, "lock")
    os.makedirs(here)
    sim = Simulator(here, "--units", "00-03", demo=False)  # units with nothing to say: the holder writes nothing more
    map_port(sim.link)
    logs = os.path.join(here, "logs")
    settings = os.path.join(here, "station.conf")
    other = os.path.join(here, "other.conf")
    for path, port in ((settings, "[Station]\r\nPort=1\r\n"), (other, "[Ports]\r\nCom2=COM8\r\n[Station]\r\nPort=2\r\n")):
        with open(path, "w", newline="") as f:
            f.write("[Ports]\r\nCom1=%s\r\n[Logs]\r\nFolder=%s\r\n%s" % (COM, windows_path(logs), port))
    holder = subprocess.Popen(["wine", STATION, "--headless", "--settings", windows_path(settings)], env=wine_env(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        framed = wait_for(lambda: " STATION-START " in journal_of(logs) and len(sim.polls()) >= 40, 60)
        check(framed, "the holder started on the folder")
        # Every unit heard and the state file written: from here on the holder has nothing to write.
        def settled():
            now = files_under(logs)
            time.sleep(1.5)
            return files_under(logs) == now

        wait_for(settled, 30)
        before = files_under(logs)
        cases = [("headless, the same port", ["--headless", "--settings", windows_path(settings)]),
                 ("headless, another port", ["--headless", "--settings", windows_path(other)]),
                 ("windowed", ["-platform", "offscreen", "--settings", windows_path(settings)])]
        for what, arguments in cases:
            err = os.path.join(here, "second.err")
            said = []

            def refused(process):
                wait_for(lambda: "\n" in open(err, errors="replace").read(), 60)
                said.append(process.poll())
                if what == "windowed":  # its box waits for an operator
                    process.kill()
                else:
                    wait_for(lambda: process.poll() is not None, 30)
                    said.append(process.poll())

            text = run_station(["wine", STATION, *arguments], 5, refused, err)
            check("is in use by another station, corvanta (process " in text and ", user " in text,
                  "%s: refused, naming the holder (%s)" % (what, text.strip() or "nothing said"))
            if what != "windowed":
                check(said[-1] == 3, "%s: exit status 3 (%s)" % (what, said[-1]))
            after = files_under(logs)
            changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
            check(not changed, "%s: the holder's folder byte for byte as it was (changed: %s)" % (what, changed))
    finally:
        holder.kill()
        holder.wait()
        sim.stop()


def remote_keyboard(folder):
    """The windowed demo's operator on the Remote Keyboard of unit 05, under
    wine and on Linux: the key frames the units receive, byte for byte."""
    keys = "PDU"
    demo_env = dict(CORVANTA_DEMO_AUTOPILOT="1", CORVANTA_DEMO_KEYS="05:" + keys, CORVANTA_DEMO_SECONDS="20")
    runs = {}
    for name in ("windows", "linux"):
        os.makedirs(os.path.join(folder, "keys-" + name))
        runs[name] = Simulator(os.path.join(folder, "keys-" + name))
    map_port(runs["windows"].link)
    conf = os.path.join(folder, "keys-windows", "station.conf")
    with open(conf, "w", newline="") as f:
        f.write("[Ports]\r\nCom1=%s\r\n[Logs]\r\nFolder=%s\r\n[Station]\r\nPort=1\r\nRange=32\r\nTiming=Xp\r\n"
                % (COM, windows_path(os.path.join(folder, "keys-windows", "logs"))))
    linux_conf = os.path.join(folder, "keys-linux", "station.conf")
    with open(linux_conf, "w") as f:
        f.write("[Ports]\nCom1=%s\n[Logs]\nFolder=%s\n[Station]\nPort=1\nRange=32\nTiming=Xp\n"
                % (runs["linux"].link, os.path.join(folder, "keys-linux", "logs")))
    # Under wine Qt takes its platform from the command line only.
    processes = [subprocess.Popen(["wine", DEMO, "-platform", "offscreen", "--settings", windows_path(conf)],
                                  env={**wine_env(), **demo_env}, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL),
                 subprocess.Popen([LINUX_DEMO, "--settings", linux_conf],
                                  env={**os.environ, **demo_env, "QT_QPA_PLATFORM": "offscreen"}, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)]
    for process in processes:
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    received = {}
    for name, sim in runs.items():
        sim.stop()
        received[name] = sim.lines()
    key_frames = {name: [l for l in lines if " key " in l] for name, lines in received.items()}
    same = key_frames["windows"] == key_frames["linux"]
    check(len(key_frames["windows"]) == len(keys) and all(l.startswith("05 key ") for l in key_frames["windows"])
          and same, "the Remote Keyboard's frames under wine byte for byte as the Linux station sends them:\n  %s%s"
          % ("\n  ".join(key_frames["windows"]) or "(none)",
             "" if same else "\n  Linux:\n  " + ("\n  ".join(key_frames["linux"]) or "(none)")))
    lines = received["windows"]
    last_key = max((i for i, l in enumerate(lines) if " key " in l), default=len(lines))
    after = [l for l in lines[last_key + 1:] if " poll " in l]
    check(len(after) >= 32 and after[0].startswith("00 poll "),
          "polling resumes at 00 after the keyboard closed (%d polls after the last key)" % len(after))


def main():
    folder = tempfile.mkdtemp(prefix="corvanta-wine-")
    try:
        # --- the Windows station on the simulator -----------------------------
        sim = Simulator(folder, "--unplug-for", "1500")
        map_port(sim.link)
        broker = Broker(folder)
        # A site's dashboard, there before the station: every unit's lines.
        lines_out = open(os.path.join(folder, "lines.sub"), "w+")
        lines_sub = subprocess.Popen(broker.subscribe("unit/+/line", "-v"), stdout=lines_out,
                                     stderr=subprocess.STDOUT)
        logs = os.path.join(folder, "logs")
        settings = os.path.join(folder, "station.conf")
        with open(settings, "w", newline="") as f:
            f.write("[Ports]\r\nCom1=%s\r\n[Logs]\r\nFolder=%s\r\n[Station]\r\nPort=1\r\nRange=32\r\nTiming=Xp\r\n"
                    "[Site]\r\nBroker=mqtt://127.0.0.1:%d\r\nSite=plant\r\nStation=win\r\n"
                    % (COM, windows_path(logs), broker.port))
        started = time.monotonic()
        lost_at = []
        status = []

        def drive(process):
            # Until a unit has logged lines and a few cycles more; then the
            # line is unplugged and comes back under the same name.
            wait_for(lambda: len(logs_of(logs)) >= 2 and len(sim.polls()) >= 150, 60)
            # The status as the broker keeps it for one who comes later: "1" before it when retained.
            status.append(subprocess.run(broker.subscribe("status", "-C", "1", "-W", "10", "-F", "%r %p"),
                                         capture_output=True, text=True).stdout.strip())
            before = len(sim.polls())
            lost_at.append(before)
            sim.process.send_signal(signal.SIGUSR1)
            wait_for(lambda: "LINE-BACK" in journal_of(logs) and len(sim.polls()) > before + 40, 30)
            process.kill()

        errors = run_station(["wine", STATION, "--headless", "--settings", windows_path(settings)], 5, drive,
                             os.path.join(folder, "station.err"))
        polls = sim.polls()
        sim.stop()
        lines_sub.terminate()
        lines_sub.wait(5)
        broker.stop()
        print("station ran %.1f s, %d polls; its messages: %s" % (time.monotonic() - started, len(polls),
                                                                 errors.strip() or "none"), flush=True)

        # Polls in order: each the unit after the one before, 00..31 round.
        check(len(polls) >= 100, "the station polled (%d polls)" % len(polls))
        before_loss = polls[:lost_at[0]] if lost_at else polls
        # A unit that did not answer in time is asked once more before the next.
        out_of_order = [(a[1], b[1]) for a, b in zip(before_loss, before_loss[1:])
                        if b[1] != (a[1] + 1) % 32 and b[1] != a[1]]
        check(not out_of_order, "polls in order 00..31 (out of order: %s)" % out_of_order[:5])
        gaps = [b[0] - a[0] for a, b in zip(before_loss, before_loss[1:])]
        if gaps:
            gaps.sort()
            print("cadence under wine: mean %.1f ms, median %.1f ms, 95th %.1f ms per poll"
                  % (1000 * sum(gaps) / len(gaps), 1000 * gaps[len(gaps) // 2], 1000 * gaps[int(len(gaps) * .95)]),
                  flush=True)

        journal = journal_of(logs)
        check(" STATION-START line: " in journal and "(%s) 19200,n,8,1" % COM in journal,
              "the journal opens with the station on %s" % COM)
        check(" LINE-LOST " in journal and " LINE-BACK " in journal,
              "a lost line and its return are journalled" + ("" if " LINE-BACK " in journal else ":\n" + journal))
        check(len(polls) > (lost_at[0] if lost_at else 0) + 40, "polling goes on after the line came back")
        windows_logs = logs_of(logs)

        # The site bus: the retained status, and units' lines as they are logged.
        held = status[0] if status else ""
        check(held.startswith('1 {"online":true,') and '"port":"Com 1"' in held,
              "the status is retained on the broker, online (%s)" % held)
        lines_out.seek(0)
        published = [l.split(" ", 1) for l in lines_out.read().splitlines() if " " in l]
        # The bus carries UTF-8; a log, the units' own code page.
        logged = [b"".join(windows_logs.values()).decode(code, "replace") for code in ("cp437", "cp850", "latin-1")]
        unit_lines = [(topic, json.loads(payload)) for topic, payload in published]
        check(len(unit_lines) >= 2 and all(
            topic == SITE_PREFIX + "unit/%02d/line" % line["unit"] and any(line["text"] in log for log in logged)
            for topic, line in unit_lines),
            "units' lines on the site bus as logged (%d, the first: %s)"
            % (len(unit_lines), published[0] if published else "none"))

        # --- the Linux station on the same demo, for the log bytes -----------
        os.makedirs(os.path.join(folder, "linux"))
        sim = Simulator(os.path.join(folder, "linux"), "--unplug-for", "1500")
        linux_logs = os.path.join(folder, "linux", "logs")
        linux_settings = os.path.join(folder, "linux", "station.conf")
        with open(linux_settings, "w") as f:
            f.write("[Ports]\nCom1=%s\n[Logs]\nFolder=%s\n[Station]\nPort=1\nRange=32\nTiming=Xp\n"
                    % (sim.link, linux_logs))
        linux = subprocess.Popen([LINUX_STATION, "--headless", "--settings", linux_settings],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: all(len(logs_of(linux_logs).get(n, b"")) >= len(b) for n, b in windows_logs.items()), 60)
        linux.terminate()
        linux.wait(5)
        sim.stop()
        reference = logs_of(linux_logs)
        check(len(windows_logs) >= 2, "units' lines logged (%s)" % sorted(windows_logs))
        for name, data in sorted(windows_logs.items()):
            theirs = reference.get(name, b"")
            check(len(data) > 0 and theirs[:len(data)] == data,
                  "%s byte for byte as the Linux station logs it (%d bytes)" % (name, len(data)))

        remote_keyboard(folder)
        folder_lock(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures))
        sys.exit(1)


if __name__ == "__main__":
    main()
