#!/usr/bin/python3
"""The notifier's latency and grouping against a private mosquitto.

Runs build/bin/corvanta-notify-filechannel (the notifier whose one channel
appends each message to a file) and publishes alarm rows as stations do:
  1. one row at a time: seconds from the row's due moment (its raising plus
     the delay; the publish itself when the delay is 0) until the channel
     has written its message, p50 and p99;
  2. a burst: 50 stations x 64 units raising within 10 s: how many messages
     the recipient gets;
and the notifier's resident memory after each.
  bench/notify_bench.py [--notifier PATH] [--rows 200] [--delay 0]
"""
import argparse
import json
import os
import pathlib
import pwd
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from console_bench import Publisher  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rss_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def stamp(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(seconds))


def row(name, unit, since):
    return json.dumps({"row": name, "unit": unit, "state": "active-unacknowledged", "since": since,
                       "text": "Bench alarm", "acknowledgedBy": None, "acknowledgedAt": None, "count": 1,
                       "firstSince": since, "name": ""})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--notifier", default="build/bin/corvanta-notify-filechannel")
    parser.add_argument("--rows", type=int, default=200)
    parser.add_argument("--delay", type=int, default=0)
    args = parser.parse_args()
    work = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-notify-bench-"))
    port = free_port()
    (work / "mosquitto.conf").write_text(f"allow_anonymous true\nuser {pwd.getpwuid(os.getuid()).pw_name}\n"
                                         f"max_queued_messages 100000\nlistener {port} 127.0.0.1\n")
    conf = lambda group: (work / "notify.conf").write_text(
        f"[Site]\nBroker=mqtt://127.0.0.1:{port}\nSite=bench\n[Notify]\nFolder={work}/notify\nGroupSeconds={group}\n"
        f"FloodPerHour=100000\n[Email]\nServer=smtp://127.0.0.1:25\nFrom=corvanta@bench.example\n"
        f"[Rule.all]\nKinds=alarm\nDelay={args.delay}\nRepeat=0\nNotify=mailto:ops@bench.example\n")
    # One row at a time without grouping, which would hold a row that follows
    # a message within its window; the burst with the default window.
    conf(0)
    outbox = work / "outbox.txt"
    broker = subprocess.Popen(["mosquitto", "-c", str(work / "mosquitto.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    notifier = None
    try:
        time.sleep(0.5)
        env = dict(os.environ, CORVANTA_NOTIFY_OUTBOX=str(outbox))
        notifier = subprocess.Popen([args.notifier, "--settings", str(work / "notify.conf")], env=env)
        time.sleep(2)
        pub = Publisher(port)
        outbox.touch()
        latencies = []
        with outbox.open() as sent:
            for i in range(args.rows):
                topic, name, now = f"st{i // 64}/alarm/{i % 64:02d}", f" st{i // 64}/{i % 64:02d}", time.time()
                due = (int(now) + args.delay) if args.delay else now
                pub.publish(f"corvanta/v1/bench/{topic}", row(f"{i % 64:02d}", i % 64, stamp(int(now))), True)
                line = ""
                while name not in line:
                    line += sent.readline()
                    if name not in line:
                        time.sleep(0.0005)
                        if time.time() - now > args.delay + 30:
                            sys.exit(f"no message for {name} within {args.delay + 30} s")
                latencies.append(time.time() - due)
        rss_single = rss_kib(notifier.pid)
        latencies.sort()
        p50 = statistics.median(latencies)
        p99 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.99))]

        # The burst: 50 stations x 64 units within 10 s, the rules read again with the default window.
        conf(30)
        notifier.send_signal(signal.SIGHUP)
        time.sleep(1)
        before = len(outbox.read_text().splitlines())
        start = time.time()
        for i in range(50 * 64):
            target = start + 10 * i / (50 * 64)
            while time.time() < target:
                time.sleep(0.001)
            pub.publish(f"corvanta/v1/bench/burst{i // 64:02d}/alarm/{i % 64:02d}",
                        row(f"{i % 64:02d}", i % 64, stamp(int(time.time()))), True)
        deadline = time.time() + args.delay + 120
        while time.time() < deadline:
            text = outbox.read_text()
            if sum(line.count("burst") for line in text.splitlines()[before:]) >= 50 * 64:
                break
            time.sleep(0.2)
        lines = outbox.read_text().splitlines()[before:]
        rows = sum(line.count("burst") for line in lines)
        print(f"rows one at a time: {len(latencies)}, delay {args.delay} s")
        print(f"  from due to the channel: p50 {p50 * 1000:.1f} ms, p99 {p99 * 1000:.1f} ms, max {latencies[-1] * 1000:.1f} ms")
        print(f"  notifier RSS after: {rss_single} KiB")
        print(f"burst 50 x 64 rows in 10 s: {len(lines)} messages holding {rows} rows")
        print(f"  notifier RSS after: {rss_kib(notifier.pid)} KiB")
    finally:
        if notifier:
            notifier.terminate()
            notifier.wait()
        broker.terminate()
        broker.wait()


if __name__ == "__main__":
    main()
