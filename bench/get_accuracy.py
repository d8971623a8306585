#!/usr/bin/env python3
"""ORV2GET accuracy benchmark: ORV2GET.exe under Wine against orv2sim.

For each row of true offsets and radio delays it runs the accuracy reader once
and prints the reported average difference, the simulator's truth (the mean of
its TRUTH lines for the samples the reader counted), the error, the reported
standard deviation, and the run's wall time beside the pauses the tool must
make: the frame's fixed pauses (1500 + 1500 + 2000 + 1000 ms) plus, for each of
the 27 or 26 exchanges, the radio's round trip.

Usage (after building both trees):
  ORV_WIN_BUILD_DIR=build/x-win ORV_NATIVE_BUILD_DIR=build/x-native \\
      python3 bench/get_accuracy.py [--repeat N] [--quick]

Then, per radio delay, it runs bench_get_timing.exe (bench/win/) for a
breakdown of the error: the exact mean difference (in 100 ns units) minus the
truth is what the timing of the exchanges costs (where the stamps are taken);
the printed average minus the exact mean is what rounding to whole
milliseconds costs (at most 0.5 ms).

Goals: symmetric delays |error| <= 1 ms, and std. dev. <= 1 ms at 2 / 2 ms; asymmetric
delays |error| <= half the asymmetry + 1 ms; wall time <= 1.10 x the pauses.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import wine_e2e  # noqa: E402
from bench_run import run_timed  # noqa: E402

FIXED_PAUSES_MS = 1500 + 1500 + 2000 + 1000
SAMPLES = 22
USED = range(2, SAMPLES)  # samples 2..21 enter the figures

OFFSETS = [  # (label, offset ms, TZ)
    ("-1500 ms", -1500, "UTC"),
    ("-37 ms", -37, "UTC"),
    ("0 ms", 0, "UTC"),
    ("+250 ms", 250, "UTC"),
    ("+2.5 s", 2500, "UTC"),
    ("+250 ms, +05:30", 250, "Asia/Kolkata"),
]
DELAYS = [(2, 2), (10, 10), (2, 20)]  # (radio to watch, radio to PC) ms


def run_row(offset_ms, zone, to_watch, to_pc):
    result, sim, wall_ms = run_timed(
        "ORV2GET.exe", zone,
        ["--offset-ms", str(offset_ms), "--radio-to-watch-ms", str(to_watch),
         "--radio-to-pc-ms", str(to_pc)])
    average = stddev = None
    for line in result.stdout.split("\n"):
        if line.startswith("average diff = "):
            parts = line.split("= ")
            average = int(parts[1].split()[0])
            stddev = float(parts[2])
    truth = sim.truth()
    if average is None or len(truth) < SAMPLES:
        raise SystemExit("no measurement in the output:\n" + result.stdout)
    exchanges = (5 if "extra4 info" in result.stdout else 4) + SAMPLES
    return {
        "average": average,
        "truth": statistics.mean(truth[i] for i in USED),
        "stddev": stddev,
        "wall": wall_ms,
        "pauses": FIXED_PAUSES_MS + exchanges * (to_watch + to_pc),
    }


def breakdown(offset_ms, to_watch, to_pc):
    sim = wine_e2e.start_sim(["--offset-ms", str(offset_ms), "--radio-to-watch-ms", str(to_watch),
                              "--radio-to-pc-ms", str(to_pc)])
    try:
        result = wine_e2e.run_exe("bench_get_timing.exe", ["\\\\.\\COM%d" % wine_e2e.DEFAULT_PORT])
    finally:
        sim.stop()
    if result.exit_code != 0:
        raise SystemExit("bench_get_timing.exe failed: " + result.stderr)
    mean = [line for line in result.stdout.split("\n") if line.startswith("mean ")][0].split()
    round_trip, exact, reported = (float(v) for v in mean[1:])  # reported: the printed average
    truth = statistics.mean(sim.truth()[i] for i in USED)
    print("| %g / %g ms | %+d ms | %.2f ms | %+.3f | %+.3f | %+.3f |"
          % (to_watch, to_pc, offset_ms, round_trip, exact - truth, reported - exact,
             reported - truth), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repeat", type=int, default=1, help="runs per row (default 1)")
    parser.add_argument("--quick", action="store_true", help="symmetric 2 ms/2 ms rows only")
    args = parser.parse_args()
    delays = DELAYS[:1] if args.quick else DELAYS
    print("| offset | radio to watch / to PC | reported | truth | error | std. dev. | goal met"
          " | wall | pauses | wall / pauses |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    worst = {}
    try:
        wine_e2e.session()  # starts Wine and its services before any timed run
        for to_watch, to_pc in delays:
            for label, offset, zone in OFFSETS:
                for _ in range(args.repeat):
                    row = run_row(offset, zone, to_watch, to_pc)
                    error = row["average"] - row["truth"]
                    limit = abs(to_pc - to_watch) / 2.0 + 1.0
                    ok = abs(error) <= limit and ((to_watch, to_pc) != (2, 2) or row["stddev"] <= 1.0)
                    ratio = row["wall"] / row["pauses"]
                    print("| %s | %g / %g ms | %d | %.3f | %+.3f | %.1f | %s | %.0f ms | %d ms | %.3f |"
                          % (label, to_watch, to_pc, row["average"], row["truth"], error,
                             row["stddev"], "yes" if ok else "NO (limit %.1f)" % limit,
                             row["wall"], row["pauses"], ratio), flush=True)
                    key = (to_watch, to_pc)
                    worst[key] = max(worst.get(key, 0.0), abs(error))
        print()
        print("Breakdown (mean over the 20 counted samples, ms):")
        print()
        print("| radio to watch / to PC | offset | round trip | timing: exact - truth"
              " | rounding: reported - exact | reported - truth |")
        print("|---|---|---|---|---|---|")
        for to_watch, to_pc in delays:
            for offset in (250, -37):
                breakdown(offset, to_watch, to_pc)
    finally:
        wine_e2e.teardown()
    for (to_watch, to_pc), value in sorted(worst.items()):
        print("worst |error| at %g / %g ms: %.3f ms" % (to_watch, to_pc, value))


if __name__ == "__main__":
    main()
