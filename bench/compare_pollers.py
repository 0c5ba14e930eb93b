#!/usr/bin/env python3
"""Runs the station and the reference poller alternately against the unit
simulator and prints, for each run, CPU per poll, wake-ups per poll and the
poll cycle against its ideal; then the station's figures as ratios to the
reference poller's of the same round.

The station is the real program (`corvanta-demo`: `corvanta` with the demo autopilot, offscreen), confirmed and with
its status window and every unit window open by the demo autopilot; the
reference is `corvanta-ref-poller` (bench/reference). CPU and context
switches come from the kernel's per-task accounting (/proc/PID/task/*/
schedstat and status), summed over the poller's threads; polls and their
times from the simulator's trace.

    bench/compare_pollers.py [--bin build/bin] [--rounds 3] [--seconds 20]

Each window is also cut into slices; the quietest slice shows what a poller
costs when nothing else on the machine, or on the host of a virtual machine,
takes a share of its time. With --pin CPU, each poller runs with its simulator
on that one CPU: on a virtual machine a poller and its simulator on two CPUs
wake each other across them, which can cost several times as much, and
whether the scheduler keeps them together is a matter of chance.

Then two counts that do not depend on the machine's load: system calls per
poll of both pollers (strace -c), and, with --instructions, user-space
instructions per poll of both (valgrind's callgrind). An strace of the
station's character writes and timer calls checks the line timing (exit
status 1 on a fault), and a last run of the station with a probe timer in its
event loop gives the longest time the user-interface thread was held while
polling.
"""
import contextlib
import argparse
import glob
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time

CHARACTER_MS = 10 / 19200 * 1000
IDEAL_PER_UNIT_MS = 45 + 6 * CHARACTER_MS + 0.7
POLL_LINE = re.compile(rb"^(\d\d):(\d\d):(\d\d)\.(\d{6}) <- (\d\d) poll ")


def task_figures(pid):
    """CPU nanoseconds and voluntary/involuntary context switches, all threads."""
    cpu = voluntary = involuntary = 0
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(f"{task}/schedstat") as f:
                cpu += int(f.read().split()[0])
            with open(f"{task}/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        voluntary += int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches:"):
                        involuntary += int(line.split()[1])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended meanwhile
    return cpu, voluntary, involuntary


def polls_in(trace_path, start, end):
    """(address, seconds of the day) of every poll frame in the trace's bytes start..end."""
    with open(trace_path, "rb") as f:
        f.seek(start)
        data = f.read(end - start)
    polls = []
    for line in data.splitlines():
        m = POLL_LINE.match(line)
        if m:
            h, mi, s, us, address = (int(g) for g in m.groups())
            polls.append((address, h * 3600 + mi * 60 + s + us / 1e6))
    return polls


def wait_for(path, seconds=5.0):
    deadline = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{path} did not appear")
        time.sleep(0.05)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


@contextlib.contextmanager
def poller_running(kind, units, args, wrapper=(), stall_probe=False, extra_env=None):
    """Starts a simulator with every unit answering and the poller against
    it; yields (poller process, simulator trace path, device path, folder)."""
    with tempfile.TemporaryDirectory(prefix="corvanta-compare-") as folder:
        line = os.path.join(folder, "line")
        trace = os.path.join(folder, "trace.txt")
        with open(trace, "wb") as trace_file:
            sim = subprocess.Popen(
                [os.path.join(args.bin, "corvanta-unitsim"), "--link", line,
                 "--units", f"00-{units - 1:02d}", "--trace"],
                stdout=trace_file, stderr=subprocess.DEVNULL)
        try:
            wait_for(line)
            env = dict(os.environ)
            output = subprocess.DEVNULL
            if kind == "reference":
                command = [os.path.join(args.bin, "corvanta-ref-poller"), line, str(units)]
            else:
                config = os.path.join(folder, "config")
                os.makedirs(os.path.join(config, "Corvanta"))
                with open(os.path.join(config, "Corvanta", "Corvanta.conf"), "w") as f:
                    f.write(f"[Ports]\nCom1={line}\n[Logs]\nFolder={folder}/logs\n")
                env.update(XDG_CONFIG_HOME=config, QT_QPA_PLATFORM="offscreen",
                           CORVANTA_DEMO_AUTOPILOT="1", CORVANTA_DEMO_SECONDS="100000",
                           CORVANTA_DEMO_RANGE=str(units), CORVANTA_DEMO_UNITS="all")
                if stall_probe:
                    env["CORVANTA_DEMO_STALL_PROBE"] = "1"
                    output = subprocess.PIPE
                env.update(extra_env or {})
                command = [os.path.join(args.bin, "corvanta-demo")]
            poller = subprocess.Popen(list(wrapper) + command, env=env, stdout=output,
                                      stderr=subprocess.DEVNULL, cwd=folder)
            if args.pin is not None:
                # The poller with its simulator on one CPU, the same for both kinds.
                for pid in (sim.pid, poller.pid):
                    subprocess.run(["taskset", "-a", "-p", "-c", args.pin, str(pid)],
                                   stdout=subprocess.DEVNULL, check=True)
            try:
                yield poller, trace, line, folder
            finally:
                stop(poller)
        finally:
            stop(sim)


def run(kind, units, args, stall_probe=False):
    with poller_running(kind, units, args, stall_probe=stall_probe) as (poller, trace, _, _):
        time.sleep(args.warmup)
        if poller.poll() is not None:
            raise RuntimeError(f"{kind} ended early")
        marks = [(os.path.getsize(trace), task_figures(poller.pid))]
        slices = max(1, round(args.seconds / args.slice))
        for _ in range(slices):
            time.sleep(args.seconds / slices)
            marks.append((os.path.getsize(trace), task_figures(poller.pid)))
        stop(poller)
        probe = poller.stdout.read().decode() if stall_probe else ""
        polls = polls_in(trace, marks[0][0], marks[-1][0])
        slice_cpu = []
        for (size_a, figures_a), (size_b, figures_b) in zip(marks, marks[1:]):
            count = len(polls_in(trace, size_a, size_b))
            if count:
                slice_cpu.append((figures_b[0] - figures_a[0]) / 1000 / count)
    (cpu0, vol0, inv0), (cpu1, vol1, inv1) = marks[0][1], marks[-1][1]
    count = max(len(polls), 1)
    zero = [t for address, t in polls if address == 0]
    cycles = [b - a for a, b in zip(zero, zero[1:])]
    ideal = units * IDEAL_PER_UNIT_MS / 1000
    result = {
        "kind": kind, "units": units, "polls": len(polls),
        "cpu_us": (cpu1 - cpu0) / 1000 / count,
        "quietest_us": min(slice_cpu) if slice_cpu else float("nan"),
        "voluntary": (vol1 - vol0) / count, "involuntary": (inv1 - inv0) / count,
        "cycle_ratio": statistics.mean(cycles) / ideal if cycles else float("nan"),
        "cycles": len(cycles),
    }
    result["wakeups"] = result["voluntary"] + result["involuntary"]
    if stall_probe:
        blocks = [float(m) for m in re.findall(r"longest-ui-block-ms (\S+)", probe)]
        result["longest_block_ms"] = max(blocks) if blocks else float("nan")
    return result


def hold_ui(units, args):
    """The station's windows' thread held on purpose for args.hold_ui seconds:
    the largest gap between two polls on the line, and any silence the
    supervision raised meanwhile."""
    extra = {"CORVANTA_DEMO_HOLD_UI_SECONDS": str(int(args.hold_ui))}
    with poller_running("station", units, args, extra_env=extra) as (poller, trace, _, folder):
        time.sleep(2 + args.hold_ui + 4)
        if poller.poll() is not None:
            raise RuntimeError("station ended early")
        stop(poller)
        polls = polls_in(trace, 0, os.path.getsize(trace))
        journal = ""
        events = os.path.join(folder, "logs", "Events")
        for name in (os.listdir(events) if os.path.isdir(events) else []):
            with open(os.path.join(events, name), errors="replace") as f:
                journal += f.read()
    times = [t for _, t in polls]
    gaps = [b - a for a, b in zip(times, times[1:])]
    silences = [line for line in journal.splitlines() if "NO-ANSWER" in line or "LINE-SILENT" in line]
    return {"units": units, "polls": len(polls), "largest_gap_ms": max(gaps) * 1000 if gaps else float("nan"),
            "silence_rows": len(silences)}


STRACE_LINE = re.compile(r"^\d+\s+(\d+\.\d+) (\w+)\((\[\{fd=)?(\d+)(?:, )?(.*)\) = (-?\d+)")
PAUSE_TIMEOUT = re.compile(r"\{tv_sec=0, tv_nsec=4[45]\d{6}\}, NULL")


def check_write_trace(strace_path, tty_fds):
    """Checks the station's line timing in an strace of its writes and timer calls:
    every gap between two character writes of a frame at least one character
    time, and from a frame's last write to the start of the 45 ms pause at
    least a character time and the 0.6 ms settle. The pause starts with the
    poll timer's timerfd set to 45 ms, or, while the engine waits out the pause
    on the line, with its ppoll (the line's descriptor first; the event loop's
    own ppoll lists its wake-up first) whose timeout is what is left of it. Returns
    (frames, faults)."""
    events = []
    for line in open(strace_path):
        m = STRACE_LINE.match(line)
        if m:
            events.append((float(m.group(1)), m.group(2), int(m.group(4)), m.group(5)))
    character = CHARACTER_MS / 1000
    frames, faults, frame = 0, [], []
    for t, call, fd, rest in events:
        if call == "write" and fd in tty_fds:
            if rest.startswith('"\\1"'):
                frame = []
            if frame and t - frame[-1] < character:
                faults.append(f"{t:.6f}: {1e6 * (t - frame[-1]):.0f} us after the character before")
            frame.append(t)
        elif len(frame) == 6 and ((call == "timerfd_settime" and "tv_nsec=45000000" in rest)
                                  or (call == "ppoll" and fd in tty_fds and PAUSE_TIMEOUT.search(rest))):
            frames += 1
            if t - frame[-1] < character + 0.0006:
                faults.append(f"{t:.6f}: poll timer re-armed {1e6 * (t - frame[-1]):.0f} us "
                              "after the last character")
            frame = []
    return frames, faults


def strace_poller(poller, folder, args, options):
    out = os.path.join(folder, "strace.txt")
    subprocess.run(["timeout", "-s", "INT", str(args.trace_seconds), "strace", "-f", "-o", out]
                   + options + ["-p", str(poller.pid)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def trace_station_writes(units, args):
    """Runs the station under strace for a few seconds; see check_write_trace."""
    with poller_running("station", units, args) as (station, _, line, folder):
        time.sleep(args.warmup)
        device = os.path.realpath(line)
        tty_fds = set()
        for fd in os.listdir(f"/proc/{station.pid}/fd"):
            try:
                if os.readlink(f"/proc/{station.pid}/fd/{fd}") == device:
                    tty_fds.add(int(fd))
            except OSError:
                pass
        out = strace_poller(station, folder, args,
                            ["-ttt", "-e", "trace=write,timerfd_settime,ppoll"])
        return check_write_trace(out, tty_fds)


SUMMARY_LINE = re.compile(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)$")


def count_system_calls(kind, units, args):
    """System calls per poll, in all and by name, from strace -c."""
    with poller_running(kind, units, args) as (poller, trace, _, folder):
        time.sleep(args.warmup)
        size0 = os.path.getsize(trace)
        out = strace_poller(poller, folder, args, ["-c"])
        polls = max(len(polls_in(trace, size0, os.path.getsize(trace))), 1)
        calls = {}
        for line in open(out):
            m = SUMMARY_LINE.match(line)
            if m and m.group(2) != "total":
                calls[m.group(2)] = int(m.group(1)) / polls
    return calls


def count_instructions(kind, units, args):
    """User-space instructions per poll under callgrind, after the start-up."""
    with poller_running(kind, units, args,
                        wrapper=["valgrind", "--tool=callgrind",
                                 "--callgrind-out-file=callgrind.out"]) as (poller, trace, _, folder):
        time.sleep(60 if kind == "station" else 10)  # start-up under valgrind
        subprocess.run(["callgrind_control", "-z", str(poller.pid)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        size0 = os.path.getsize(trace)
        time.sleep(args.seconds)
        subprocess.run(["callgrind_control", "-d", str(poller.pid)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        polls = max(len(polls_in(trace, size0, os.path.getsize(trace))), 1)
        time.sleep(1)
        summary = subprocess.run(["callgrind_annotate", os.path.join(folder, "callgrind.out.1")],
                                 capture_output=True, text=True).stdout
    m = re.search(r"^([\d,]+)(?: \([\d.]+%\))?\s+PROGRAM TOTALS", summary, re.M)
    return int(m.group(1).replace(",", "")) / polls if m else float("nan")


def show(r):
    print(f"{r['kind']:9} {r['units']:2} units  {r['polls']:5} polls  "
          f"CPU {r['cpu_us']:6.0f} us/poll (quietest slice {r['quietest_us']:4.0f})  wake-ups {r['wakeups']:5.2f}/poll "
          f"({r['voluntary']:.2f} vol + {r['involuntary']:.2f} invol)  "
          f"cycle/ideal {r['cycle_ratio']:.3f} over {r['cycles']} cycles", flush=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", default=os.path.join(here, "..", "build", "bin"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20, help="measured window of each run")
    parser.add_argument("--slice", type=float, default=5,
                        help="length of the slices the window is cut into for the quietest one")
    parser.add_argument("--warmup", type=float, default=4, help="seconds before the window opens")
    parser.add_argument("--units", default="64,32", help="unit counts, each run in every round")
    parser.add_argument("--no-stall", action="store_true", help="skip the UI block probe run")
    parser.add_argument("--hold-ui", type=float, metavar="SECONDS",
                        help="only: hold the station's windows' thread this long and report the line's largest gap")
    parser.add_argument("--trace-seconds", type=float, default=10,
                        help="strace of the pollers for the system calls and the station's "
                             "line timing; 0: none")
    parser.add_argument("--pin", metavar="CPU",
                        help="run each poller and its simulator on this one CPU")
    parser.add_argument("--instructions", action="store_true",
                        help="count user-space instructions per poll under valgrind")
    args = parser.parse_args()
    status = 0
    if args.hold_ui:
        for units in (int(u) for u in args.units.split(",")):
            r = hold_ui(units, args)
            print(f"windows held {args.hold_ui:.0f} s, {r['units']} units: {r['polls']} polls, "
                  f"largest gap {r['largest_gap_ms']:.1f} ms, silence rows {r['silence_rows']}", flush=True)
            if not r["largest_gap_ms"] < 100 or r["silence_rows"]:
                status = 1
        return status
    print(f"load average before: {os.getloadavg()[0]:.2f}", flush=True)
    results = []
    for round_number in range(1, args.rounds + 1):
        print(f"round {round_number}", flush=True)
        for units in (int(u) for u in args.units.split(",")):
            for kind in ("reference", "station"):
                r = run(kind, units, args)
                r["round"] = round_number
                show(r)
                results.append(r)
    print(f"load average after: {os.getloadavg()[0]:.2f}")
    print("\nstation / reference, per round:")
    for units in (int(u) for u in args.units.split(",") if args.rounds > 0):
        ratios, quiet_ratios = [], []
        for round_number in range(1, args.rounds + 1):
            ref = next(r for r in results if r["round"] == round_number
                       and r["units"] == units and r["kind"] == "reference")
            sta = next(r for r in results if r["round"] == round_number
                       and r["units"] == units and r["kind"] == "station")
            ratios.append(sta["cpu_us"] / ref["cpu_us"])
            quiet_ratios.append(sta["quietest_us"] / ref["quietest_us"])
        cyc = [r["cycle_ratio"] for r in results if r["units"] == units and r["kind"] == "station"]
        print(f"  {units} units: CPU per poll x{'  x'.join(f'{x:.2f}' for x in ratios)} "
              f"(median x{statistics.median(ratios):.2f}); quietest slices "
              f"x{'  x'.join(f'{x:.2f}' for x in quiet_ratios)}; station cycle/ideal "
              f"{'  '.join(f'{c:.3f}' for c in cyc)}")
    units = max(int(u) for u in args.units.split(","))
    if args.trace_seconds > 0:
        print(f"\nsystem calls per poll, {units} units:")
        for kind in ("reference", "station"):
            calls = count_system_calls(kind, units, args)
            listed = ", ".join(f"{n:.1f} {name}" for name, n in
                               sorted(calls.items(), key=lambda c: -c[1]) if n >= 0.05)
            print(f"  {kind:9} {sum(calls.values()):5.1f}: {listed}")
    if args.instructions:
        print(f"\nuser-space instructions per poll, {units} units (callgrind):")
        for kind in ("reference", "station"):
            print(f"  {kind:9} {count_instructions(kind, units, args):8.0f}")
    if args.trace_seconds > 0:
        frames, faults = trace_station_writes(units, args)
        print(f"\nwrite trace, {units} units: {frames} frames, {len(faults)} timing faults")
        for fault in faults[:10]:
            print("  " + fault)
        if frames == 0 or faults:
            status = 1
    if not args.no_stall:
        r = run("station", units, args, stall_probe=True)
        print(f"\nlongest UI-thread block while polling, {units} units, every unit window "
              f"and the status window open: {r['longest_block_ms']:.1f} ms")
    return status


if __name__ == "__main__":
    sys.exit(main())
