#!/usr/bin/env python3
"""The native programs beside the Windows ones under Wine, in one run, against
the same simulator: the access point round trip (RUX_GetStatus, 1000 calls)
and ORV2GET's accuracy (error against the simulator's truth, standard
deviation, wall time beside the pauses the tool must make) at a few offsets
with 2 ms / 2 ms radio delays.

Usage (after building both trees; the native tree may carry the sanitizers,
which slow the native side a little):
  ORV_WIN_BUILD_DIR=build/win ORV_NATIVE_BUILD_DIR=build/native \\
      python3 bench/native_vs_wine.py [--count N]
"""

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import wine_e2e  # noqa: E402
import native_e2e  # noqa: E402

FIXED_PAUSES_MS = 1500 + 1500 + 2000 + 1000
SAMPLES = 22
USED = range(2, SAMPLES)
OFFSETS = [-1500, -37, 250, 2500]
DELAYS = ["--radio-to-watch-ms", "2", "--radio-to-pc-ms", "2"]


def round_trip(native, count):
    if native:
        sim = native_e2e.start_sim()
        result = native_e2e.run_program("bench_getstatus_native", [sim.link, str(count)],
                                        stdout_mode="pipe", timeout=900)
    else:
        sim = wine_e2e.start_sim()
        result = wine_e2e.run_exe("bench_getstatus.exe",
                                  [r"\\.\COM%d" % wine_e2e.DEFAULT_PORT, str(count)],
                                  stdout_mode="pipe", timeout=900)
    sim.stop()
    figures = {}
    for line in result.stdout.split("\n"):
        if line.startswith("median: "):
            figures["median"] = float(line.split()[1])
        elif line.startswith("99th percentile: "):
            figures["p99"] = float(line.split()[2])
        elif line.startswith("min: "):
            parts = line.replace(",", "").split()
            figures["min"], figures["max"] = float(parts[1]), float(parts[4])
    if len(figures) != 4:
        raise SystemExit("no figures: %r" % result)
    return figures


def accuracy(native, offset_ms):
    options = ["--offset-ms", str(offset_ms)] + DELAYS
    started = None
    if native:
        sim = native_e2e.start_sim(options)
        started = time.monotonic()
        result = native_e2e.run_program("orv2get", ["port=" + sim.link])
    else:
        sim = wine_e2e.start_sim(options)
        started = time.monotonic()
        result = wine_e2e.run_exe("ORV2GET.exe")
    wall_ms = (time.monotonic() - started) * 1000.0
    sim.stop()
    average = stddev = None
    for line in result.stdout.split("\n"):
        if line.startswith("average diff = "):
            parts = line.split("= ")
            average = int(parts[1].split()[0])
            stddev = float(parts[2])
    if result.exit_code != 0 or average is None:
        raise SystemExit("ORV2GET failed: %r" % result)
    truth = statistics.mean(sim.truth()[i] for i in USED)
    exchanges = (5 if "extra4 info" in result.stdout else 4) + SAMPLES
    return average - truth, stddev, wall_ms, FIXED_PAUSES_MS + exchanges * 4


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=1000, help="round trips (default 1000)")
    args = parser.parse_args()
    wine_e2e.session()
    print("| Round trip | Calls | Median | 99th percentile | Min | Max |")
    print("|---|---|---|---|---|---|")
    for native in (True, False):
        f = round_trip(native, args.count)
        print("| %s | %d | %.2f ms | %.2f ms | %.2f ms | %.1f ms |"
              % ("native" if native else "Wine", args.count, f["median"], f["p99"], f["min"],
                 f["max"]), flush=True)
    print()
    print("| ORV2GET, offset | build | error | std. dev. | wall | pauses | wall / pauses |")
    print("|---|---|---|---|---|---|---|")
    for offset in OFFSETS:
        for native in (True, False):
            error, stddev, wall, pauses = accuracy(native, offset)
            print("| %+d ms | %s | %+.3f ms | %.1f | %.0f ms | %d ms | %.3f |"
                  % (offset, "native" if native else "Wine", error, stddev, wall, pauses,
                     wall / pauses), flush=True)
    return 0


if __name__ == "__main__":
    try:
        status = main()
    finally:
        wine_e2e.teardown()
    sys.exit(status)
