#!/usr/bin/env python3
"""The NTP client, the native build beside the Windows one under Wine in one
run: the PC's offset measured against the scripted server (orv2ntpsim) on the
loopback, shifted by a few amounts, with ntpprobe (tests/e2e/windows_programs/ntpprobe.cpp),
which runs one session of up to 4 exchanges. The goal: within 0.2 ms of the
shift. A held reply (an asymmetric path) is measured too: there theta is
off by half the hold, and the bound must still cover the shift.

Usage (after building both trees):
  ORV_WIN_BUILD_DIR=build/win ORV_NATIVE_BUILD_DIR=build/native \\
      python3 bench/ntp_offset.py [--count N]
"""

import argparse
import os
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import wine_e2e  # noqa: E402
import native_e2e  # noqa: E402
import ntp_servers  # noqa: E402

SHIFTS = [500, -250, 2500, -37.5]
HOLD = (100, 20)  # shift, hold: theta should read shift - hold / 2


def probe(native, server):
    # A reply every 0.3 s at most, 0.5 s apart: the figures do not depend on the pacing.
    args = [server, "1000", "500"]
    if native:
        result = native_e2e.run_program("ntpprobe", args, stdout_mode="pipe", timeout=120)
    else:
        result = wine_e2e.run_exe("ntpprobe.exe", args, stdout_mode="pipe", timeout=120)
    reading = ntp_servers.parse_probe(result.stdout)
    if not reading["usable"]:
        raise SystemExit("no reading: %r" % result)
    return reading


def measure(native, shift, hold, count):
    options = ["--shift-ms", shift] + (["--hold-ms", hold] if hold else [])
    server = ntp_servers.ScriptedServer(native_e2e.program_path("orv2ntpsim"), options)
    try:
        readings = [probe(native, "127.0.0.1:%d" % server.port) for _ in range(count)]
    finally:
        server.stop()
    errors = [r["offset_ms"] - shift for r in readings]
    return {
        "mean": statistics.mean(errors),
        "sd": statistics.pstdev(errors),
        "worst": max(errors, key=abs),
        "delay": statistics.mean(r["delay_ms"] for r in readings),
        "bound": max(r["bound_ms"] for r in readings),
        "covered": all(abs(e) <= r["bound_ms"] for e, r in zip(errors, readings)),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=5, help="sessions per shift and build")
    args = parser.parse_args()
    wine_e2e.session()
    print("%-8s %-6s %6s %10s %8s %10s %9s %9s %s" % ("build", "shift", "hold", "error mean",
                                                    "sd", "worst", "delay", "bound", "covered"))
    cases = [(s, 0) for s in SHIFTS] + [HOLD]
    for shift, hold in cases:
        for native in (True, False):
            f = measure(native, shift, hold, args.count)
            print("%-8s %+6g %6g %+10.3f %8.3f %+10.3f %9.3f %9.3f %s" % (
                "native" if native else "Wine", shift, hold, f["mean"], f["sd"], f["worst"],
                f["delay"], f["bound"], "yes" if f["covered"] else "NO"))
    wine_e2e.teardown()


if __name__ == "__main__":
    main()
