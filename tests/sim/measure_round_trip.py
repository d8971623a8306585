#!/usr/bin/env python3
"""Prints how fast orv2sim answers: command round trips seen from the port, the simulator's own
time from a frame to its reply, and how late the radio delays fire. Figures only, no verdict.

Usage: PYTHONPATH=tests/harness measure_round_trip.py --sim PATH/orv2sim [--count N]
"""

import os
import re
import statistics
import sys
import time

import sim_client
from sim_client import Sim, frame, packet

STAMP = re.compile(r"^\[(\d+)\.(\d+)\] (\S+) ?(.*)$")


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def show(name, values_ms):
    print("%-44s n=%5d  median %.3f ms  p99 %.3f ms  max %.3f ms" % (
        name, len(values_ms), statistics.median(values_ms), percentile(values_ms, 0.99),
        max(values_ms)))


def stamped(lines):
    for line in lines:
        match = STAMP.match(line)
        if match:
            yield int(match.group(1)) + int(match.group(2)) / 1e6, match.group(3), match.group(4)


def main():
    args = sys.argv[1:]
    count = 1000
    while args:
        if args[0] == "--sim":
            sim_client.SIM_PATH = os.path.abspath(args[1])
        elif args[0] == "--count":
            count = int(args[1])
        args = args[2:]
    sim = Sim("--log-time", "--radio-to-watch-ms", "2", "--radio-to-pc-ms", "2")
    try:
        outside = []
        for _ in range(count):
            start = time.perf_counter()
            sim.write(frame(0x00, b"\x00"))
            reply = sim.read(4)
            outside.append((time.perf_counter() - start) * 1000)
            assert len(reply) == 4
        sim.start_link()
        for _ in range(count // 10):
            sim.exchange(packet(0x02))
        lines = list(stamped(sim.log()))
    finally:
        sim.cleanup()

    inside = []
    pending = None
    for stamp, kind, _ in lines:
        if kind == "RX":
            pending = stamp
        elif kind == "TX" and pending is not None:
            inside.append((stamp - pending) * 1000)
            pending = None
    to_watch = []
    to_pc = []
    sent = None
    heard = None
    for stamp, kind, rest in lines:
        if kind == "RX" and rest.startswith("ff 31 16 02"):
            sent = stamp
        elif kind == "WATCH-RX" and sent is not None:
            heard = stamp
            to_watch.append((heard - sent) * 1000)
            sent = None
        elif kind == "WATCH-TX" and heard is not None:
            to_pc.append((stamp - heard) * 1000)
            heard = None
    show("GetStatus round trip at the port", outside)
    show("frame received to reply sent (simulator)", inside)
    show("0x31 to the watch (set 2 ms)", to_watch)
    show("watch to the queue (set 2 ms)", to_pc)
    return 0


if __name__ == "__main__":
    sys.exit(main())
