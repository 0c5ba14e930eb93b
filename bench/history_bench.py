#!/usr/bin/env python3
"""History search figures: corvanta --find and the History window against grep -rF.

Makes (once) an archive of 2 years x 64 units, 46,720 unit log files of about
22 KB (about 1 GB) and a journal file a day, in ARCHIVE (default
/tmp/corvanta-history-archive; never commit it). A rare text sits in 12 files
spread over the two years, the first on the first day. Then, with the page cache
warm, it times grep -rF, grep -rFi, corvanta --find and the History window
(best of RUNS), the first row of --find, and the peak memory of --find and of
the window when every line matches.

A second archive, of 120 days x 64 units of small files (7,680 files of about
1 KB, each with its lines' times beside it as the station writes them), in
SMALL (default /tmp/corvanta-history-small), measures what each file costs
beyond its bytes: --find against grep -rF there too.

  bench/history_bench.py [--archive DIR] [--small DIR] [--build build] [--runs 3] [--small-only]
"""
import argparse
import datetime
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

RARE = "QX-RARE-7731"
FIRST_DAY = datetime.date(2024, 1, 1)
DAYS = 730
UNITS = 64
FILE_BYTES = 22_000

WORDS = ["Door", "Zone", "Temp", "Pump", "Valve", "Gas", "Smoke", "Fan", "Level", "Flow", "Power", "Relay"]
STATES = ["opened", "closed", "normal", "high", "low", "fault cleared", "restored", "started", "stopped"]


def make_archive(root):
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    rng = random.Random(20240101)
    # A pool of day-sized texts, cut into files: varied enough that no two
    # neighbouring files are the same, cheap enough to write 1 GB quickly.
    pool = []
    for _ in range(97):
        lines = []
        size = 0
        while size < FILE_BYTES:
            line = "%02d:%02d:%02d %s %d %s %.1f\r\n" % (
                rng.randrange(24), rng.randrange(60), rng.randrange(60), rng.choice(WORDS), rng.randrange(1, 99),
                rng.choice(STATES), rng.random() * 100)
            lines.append(line)
            size += len(line)
        pool.append("".join(lines).encode("latin-1"))
    rare_files = {(0, 5)} | {(rng.randrange(DAYS), rng.randrange(UNITS)) for _ in range(11)}
    os.makedirs(os.path.join(root, "Events"), exist_ok=True)
    for d in range(DAYS):
        day = FIRST_DAY + datetime.timedelta(days=d)
        folder = os.path.join(root, day.strftime("%m-%d-%Y"))
        os.makedirs(folder, exist_ok=True)
        for unit in range(UNITS):
            data = pool[(d * UNITS + unit) % len(pool)]
            if (d, unit) in rare_files:
                cut = data.index(b"\r\n", len(data) // 2) + 2
                data = data[:cut] + ("12:00:00 %s seen\r\n" % RARE).encode() + data[cut:]
            with open(os.path.join(folder, "Address%02d.txt" % unit), "wb") as f:
                f.write(data)
        events = []
        for _ in range(40):
            unit = rng.randrange(UNITS)
            stamp = "%s %02d:%02d:%02d" % (day.isoformat(), rng.randrange(24), rng.randrange(60), rng.randrange(60))
            events.append("%s ALARM-ON unit %02d\r\n%s ALARM-OFF unit %02d\r\n" % (stamp, unit, stamp, unit))
        with open(os.path.join(root, "Events", day.isoformat() + ".txt"), "w", newline="") as f:
            f.write("".join(sorted(events)))
    open(marker, "w").close()


SMALL_DAYS = 120
SMALL_FILE_BYTES = 1_000


def make_small_archive(root):
    """120 days of small unit logs, each with its times file beside it."""
    marker = os.path.join(root, ".complete")
    if os.path.exists(marker):
        return
    rng = random.Random(20240102)
    for d in range(SMALL_DAYS):
        day = FIRST_DAY + datetime.timedelta(days=d)
        folder = os.path.join(root, day.strftime("%m-%d-%Y"))
        os.makedirs(folder, exist_ok=True)
        for unit in range(UNITS):
            data = b""
            times = b""
            while len(data) < SMALL_FILE_BYTES:
                line = ("%s %d %s %.1f" % (rng.choice(WORDS), rng.randrange(1, 99), rng.choice(STATES),
                                           rng.random() * 100)).encode("latin-1")
                if (d, unit) == (0, 5) and not data:
                    line = ("%s seen" % RARE).encode()
                h = 2166136261
                for b in line:
                    h = ((h ^ b) * 16777619) & 0xFFFFFFFF
                stamp = "%sT%02d:%02d:%02d+00:00" % (day.isoformat(), rng.randrange(24), rng.randrange(60),
                                                     rng.randrange(60))
                times += ("%012d %08x %s\r\n" % (len(data), h, stamp)).encode()
                data += line + b"\r\n"
            with open(os.path.join(folder, "Address%02d.txt" % unit), "wb") as f:
                f.write(data)
            with open(os.path.join(folder, "Address%02d.times" % unit), "wb") as f:
                f.write(times)
    open(marker, "w").close()


def compare_small(station, root, runs):
    make_small_archive(root)
    settings = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
    settings.write("[Logs]\nFolder=%s\n" % root)
    settings.close()
    last = (FIRST_DAY + datetime.timedelta(days=SMALL_DAYS - 1)).isoformat()
    find = [station, "--settings", settings.name, "--find", RARE, "--from", FIRST_DAY.isoformat(), "--to", last]
    files = sum(1 for _, _, names in os.walk(root) for name in names if name.endswith(".txt"))
    subprocess.run(["grep", "-rF", RARE, root], stdout=subprocess.DEVNULL)  # warm the page cache
    grep = best_of(runs, ["grep", "-rF", RARE, root])
    # grep reads the times files too; without them it does what --find does.
    grep_logs = best_of(runs, ["grep", "-rF", "--include=*.txt", RARE, root])
    found = best_of(runs, find)
    first = first_row_seconds(find)
    print("small archive: %d unit logs (and their times files) in %s" % (files, root))
    print("  grep -rF %s: %.3f s; only the logs (--include=*.txt): %.3f s" % (RARE, grep, grep_logs))
    print("  corvanta --find: %.3f s (%.2f x grep -rF, %.2f x grep of the logs alone), first row after %.0f ms"
          % (found, found / grep, found / grep_logs, first * 1000))
    os.unlink(settings.name)


def best_of(runs, command, **kwargs):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        times.append(time.perf_counter() - start)
    return min(times)


def first_row_seconds(command):
    start = time.perf_counter()
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as process:
        process.stdout.readline()  # the header
        process.stdout.readline()  # the first row
        first = time.perf_counter() - start
        process.stdout.read()
    return first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--archive", default="/tmp/corvanta-history-archive")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--small", default="/tmp/corvanta-history-small")
    parser.add_argument("--small-only", action="store_true")
    args = parser.parse_args()
    station = os.path.join(args.build, "bin", "corvanta")
    window_bench = os.path.join(args.build, "bin", "corvanta_history_window_bench")

    compare_small(station, args.small, max(args.runs, 5))
    if args.small_only:
        return 0

    start = time.perf_counter()
    make_archive(args.archive)
    print("archive: %s (%.0f s to make or find)" % (args.archive, time.perf_counter() - start))
    du = subprocess.run(["du", "-sb", args.archive], capture_output=True, text=True).stdout.split()[0]
    files = sum(len(f) for _, _, f in os.walk(args.archive))
    print("  %d files, %.2f GB" % (files, int(du) / 1e9))

    settings = tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False)
    settings.write("[Logs]\nFolder=%s\n" % args.archive)
    settings.close()
    last = (FIRST_DAY + datetime.timedelta(days=DAYS - 1)).isoformat()
    find = [station, "--settings", settings.name, "--find", RARE, "--from", FIRST_DAY.isoformat(), "--to", last]

    subprocess.run(["grep", "-rF", RARE, args.archive], stdout=subprocess.DEVNULL)  # warm the page cache
    grep = best_of(args.runs, ["grep", "-rF", RARE, args.archive])
    grep_i = best_of(args.runs, ["grep", "-rFi", RARE, args.archive])
    found = best_of(args.runs, find)
    rows = subprocess.run(find, capture_output=True, text=True).stdout.count("\n") - 1
    first = first_row_seconds(find)
    print("grep -rF %s:  %.3f s" % (RARE, grep))
    print("grep -rFi %s: %.3f s" % (RARE, grep_i))
    print("corvanta --find: %.3f s (%.2f x grep -rF), %d rows, first row after %.0f ms"
          % (found, found / grep, rows, first * 1000))

    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    every = best_of(1, [station, "--settings", settings.name, "--find", "", "--lines", "--from", FIRST_DAY.isoformat(),
                        "--to", last])
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    print("corvanta --find '' (every line): %.1f s, peak RSS of the children so far %d MB (before %d MB)"
          % (every, peak // 1024, before // 1024))

    if os.path.exists(window_bench):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        for text in (RARE, ""):
            for _ in range(args.runs if text else 1):
                out = subprocess.run([window_bench, args.archive, text, FIRST_DAY.isoformat(), last],
                                     capture_output=True, text=True, env=env)
                print("text %r: %s" % (text, out.stdout.strip() or out.stderr.strip()))
    os.unlink(settings.name)


if __name__ == "__main__":
    sys.exit(main())
