#!/usr/bin/python3
"""The site console under a site's load, in headless chromium on this machine.

A private mosquitto (TCP for the publisher, WebSockets and http_dir for the
page) and one publisher playing STATIONS stations of 64 units each: their
retained status, summary, unit states and a few alarm rows, then RATE
messages a second site-wide (unit lines, unit states that change, events).
Measured:
  - a full reload: from the page's request until every unit of every station
    shows its state, from retained state alone;
  - from publish to the page showing it: every event carries its send time,
    and the page's #events list, scrolled into view, is watched
    (MutationObserver, then the next animation frame, when the browser has
    painted);
  - the page's JavaScript heap, sampled every 30 s;
  - the share of the renderer's main thread the load took (Chrome's own
    counters: all tasks, script, style, layout).

  bench/console_bench.py BUILD_DIR [--minutes 30] [--stations 50] [--rate 200]

Run by hand; the figures go to docs/benchmarks.md.
"""
import argparse
import json
import os
import pathlib
import pwd
import random
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Publisher:
    """MQTT 3.1.1 at QoS 0 over one socket: all a load generator needs."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client = b"corvanta-bench"
        body = self._text(b"MQTT") + bytes([4, 2]) + struct.pack(">H", 60) + self._text(client)
        self.sock.sendall(bytes([0x10]) + self._length(len(body)) + body)
        assert self.sock.recv(4)[:2] == b"\x20\x02", "the broker refused the publisher"

    @staticmethod
    def _text(data):
        return struct.pack(">H", len(data)) + data

    @staticmethod
    def _length(n):
        out = bytearray()
        while True:
            byte, n = n % 128, n // 128
            out.append(byte | (0x80 if n else 0))
            if not n:
                return bytes(out)

    def publish(self, topic, payload, retain=False):
        body = self._text(topic.encode()) + payload.encode()
        self.sock.sendall(bytes([0x31 if retain else 0x30]) + self._length(len(body)) + body)


def main_thread(browser):
    """Seconds of the renderer's main thread so far, by what it did."""
    metrics = {m["name"]: m["value"] for m in browser.execute_cdp_cmd("Performance.getMetrics", {})["metrics"]}
    return {"tasks": metrics["TaskDuration"], "script": metrics["ScriptDuration"],
            "style": metrics["RecalcStyleDuration"], "layout": metrics["LayoutDuration"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--minutes", type=float, default=30)
    parser.add_argument("--stations", type=int, default=50)
    parser.add_argument("--rate", type=int, default=200)
    args = parser.parse_args()
    console = pathlib.Path(args.build) / "console"
    if not (console / "mqtt.min.js").exists():
        sys.exit("the console has no MQTT client; build it first")

    work = pathlib.Path(tempfile.mkdtemp(prefix="corvanta-console-bench-"))
    tcp, ws = free_port(), free_port()
    (work / "mosquitto.conf").write_text(
        f"per_listener_settings false\nallow_anonymous true\nuser {pwd.getpwuid(os.getuid()).pw_name}\n"
        f"max_queued_messages 100000\nlistener {tcp} 127.0.0.1\n"
        f"listener {ws} 127.0.0.1\nprotocol websockets\nhttp_dir {console}\n")
    broker = subprocess.Popen(["mosquitto", "-c", str(work / "mosquitto.conf")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    browser = None
    try:
        time.sleep(0.5)
        pub = Publisher(tcp)
        now = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime())
        names = [f"line-{i:02d}" for i in range(args.stations)]
        colours = ["yellow", "green", "yellow", "yellow"]
        for name in names:
            p = f"corvanta/v1/bench/{name}/"
            pub.publish(p + "status", json.dumps({"online": True, "since": now, "version": "2.3", "port": "Com 1",
                                                  "range": "00-63", "run": f"{random.getrandbits(64):016x}"}), True)
            pub.publish(p + "summary", '{"active":2,"toAcknowledge":2,"silent":1,"polling":true}', True)
            for unit in range(64):
                pub.publish(p + f"unit/{unit:02d}/state", json.dumps(
                    {"unit": unit, "indicator": colours[unit % 4], "silent": unit == 9, "lastAnswer": now,
                     "alarm": unit == 7, "name": f"Unit {unit}"}), True)
            for row, unit in (("07", 7), ("09-silent", 9)):
                pub.publish(p + f"alarm/{row}", json.dumps(
                    {"row": row, "unit": unit, "state": "active-unacknowledged", "since": now, "text": "Bench alarm",
                     "acknowledgedBy": None, "acknowledgedAt": None, "count": 1, "firstSince": now, "name": ""}), True)

        options = webdriver.ChromeOptions()
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1400,1000",
                         "--enable-precise-memory-info"):
            options.add_argument(argument)
        browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        units = args.stations * 64
        shown = "return document.querySelectorAll('.grid .unit:not(.never)').length"
        reloads = []
        for _ in range(3):
            browser.get("about:blank")
            start = time.monotonic()
            browser.get(f"http://127.0.0.1:{ws}/")
            while browser.execute_script(shown) < units:
                time.sleep(0.02)
                if time.monotonic() - start > 60:
                    sys.exit("the page did not show the whole site within 60 s")
            reloads.append(time.monotonic() - start)

        # The watched list on screen, where an operator would look at it.
        browser.execute_script("document.getElementById('events').scrollIntoView()")
        browser.execute_script("""
            window.benchLatencies = [];
            new MutationObserver((changes) => {
              const seen = Date.now();
              const sent = [];
              for (const c of changes) for (const n of c.addedNodes) {
                const m = /bench-sent (\\d+)/.exec(n.textContent || '');
                if (m) sent.push(Number(m[1]));
              }
              if (sent.length) requestAnimationFrame(() => {
                const painted = Date.now();
                for (const s of sent) window.benchLatencies.push(painted - s);
              });
            }).observe(document.getElementById('events'), {childList: true});""")
        browser.execute_cdp_cmd("Performance.enable", {})
        busy_before = main_thread(browser)
        started = time.monotonic()
        heap = []
        seq = {}
        end = time.monotonic() + args.minutes * 60
        next_sample = time.monotonic()
        interval = 1.0 / args.rate
        due = time.monotonic()
        sent = 0
        while time.monotonic() < end:
            name = random.choice(names)
            p = f"corvanta/v1/bench/{name}/"
            unit = random.randrange(64)
            kind = random.random()
            seq[name] = seq.get(name, 0) + 1
            stamp = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime())
            if kind < 0.6:
                pub.publish(p + f"unit/{unit:02d}/line", json.dumps(
                    {"seq": seq[name], "time": stamp, "unit": unit, "text": f"Door {unit} open " + "x" * 40}))
            elif kind < 0.8:
                pub.publish(p + f"unit/{unit:02d}/state", json.dumps(
                    {"unit": unit, "indicator": random.choice(colours), "silent": False, "lastAnswer": stamp,
                     "alarm": unit == 7, "name": f"Unit {unit}"}), True)
            else:
                pub.publish(p + "event", json.dumps(
                    {"seq": seq[name], "run": "bench", "time": stamp, "event": "LINE", "unit": unit,
                     "text": f"bench-sent {int(time.time() * 1000)}"}))
            sent += 1
            if time.monotonic() >= next_sample:
                heap.append(browser.execute_script("return performance.memory.usedJSHeapSize") / 2**20)
                next_sample += 30
            due += interval
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        time.sleep(1)
        busy = {k: v - busy_before[k] for k, v in main_thread(browser).items()}
        seconds = time.monotonic() - started
        latencies = sorted(browser.execute_script("return window.benchLatencies"))
        heap.append(browser.execute_script("return performance.memory.usedJSHeapSize") / 2**20)
    finally:  # an interrupted run leaves no browser or broker behind
        if browser:
            browser.quit()
        broker.terminate()
        broker.wait()
        shutil.rmtree(work, ignore_errors=True)

    def pct(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    print(f"stations {args.stations} x 64 units, {args.rate} messages/s for {args.minutes} min, {sent} sent")
    print("full reload from retained state: " + ", ".join(f"{r:.2f} s" for r in reloads))
    print(f"publish to shown ({len(latencies)} events): median {statistics.median(latencies):.0f} ms, "
          f"p99 {pct(0.99):.0f} ms, max {latencies[-1]:.0f} ms")
    print("JS heap (MiB, every 30 s): " + " ".join(f"{h:.1f}" for h in heap))
    print("main thread busy: " + ", ".join(f"{name} {100 * v / seconds:.1f} %" for name, v in busy.items()))


if __name__ == "__main__":
    main()
