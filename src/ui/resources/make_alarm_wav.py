#!/usr/bin/env python3
"""Writes alarm.wav: the station's alarm tone, two short high/low pulses.

Kept small (16 kHz, 16-bit mono, 0.36 s) so it can live in the resources.
Run again only to change the tone; the result is committed.
"""
import math
import struct
import sys
import wave

RATE = 16000
PULSES = [(1760.0, 0.14), (0.0, 0.04), (1320.0, 0.14), (0.0, 0.04)]
AMPLITUDE = 0.6


def samples():
    for freq, seconds in PULSES:
        count = int(RATE * seconds)
        ramp = int(RATE * 0.005)  # 5 ms fade in and out avoids clicks
        for i in range(count):
            if freq == 0.0:
                yield 0
                continue
            envelope = min(1.0, i / ramp, (count - 1 - i) / ramp)
            # A square-ish wave (sine plus odd harmonics) cuts through room noise.
            t = i / RATE
            v = sum(math.sin(2 * math.pi * freq * k * t) / k for k in (1, 3, 5))
            yield int(32767 * AMPLITUDE * envelope * v / 1.5)


def main(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", s) for s in samples()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "alarm.wav")
