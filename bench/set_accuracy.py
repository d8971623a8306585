#!/usr/bin/env python3
"""ORV2SET residual error benchmark: ORV2SET.exe under Wine against orv2sim.

For each row of starting offsets, radio delays and processing delays it runs
the setter once and prints the third pass's reported average difference, the
simulator's truth over that pass's counted samples, the watch's true error at
the end of the run (TRUTH final), and the error the algorithm predicts.

What the algorithm predicts. Let b be how much later the watch reads its clock
than the midpoint of the PC's two time stamps around an exchange (b = 0 for a
symmetric path). Every pass then reports the watch's true error plus b. The
first set leaves the watch at O1 = (half the average delay) - (time from the
local-clock reading to the watch applying the write); the second pass reports
O1 + b; the second set sends 25 - (O1 + b) + (half the average delay) more and
so leaves the watch at 25 - b: the delay terms, the radio path of the write
and the watch's processing delay all cancel. The third pass then reports
25 ms whatever b is. In the simulator the watch reads its clock when the
request arrives, so b = (radio to watch - radio to PC) / 2, and the fixed 25 ms
assume b = 25 ms: a path towards the watch 50 ms longer than the path back.
With that asymmetry the watch ends on the PC's local time; with a symmetric
path it ends 25 ms ahead.

Usage (after building both trees):
  ORV_WIN_BUILD_DIR=build/x-win ORV_NATIVE_BUILD_DIR=build/x-native \\
      python3 bench/set_accuracy.py [--repeat N] [--quick] [--assumed N]

--assumed N runs only the path the 25 ms assume, N times (the start offsets in
turn), and counts the runs that end within 2 ms of the PC's local time.

Goals: the third pass's reported average within 1 ms of the truth plus half
the asymmetry the method cannot see ((to watch - to PC) / 2); every row:
|final truth - predicted| <= 2 ms; the assumed asymmetry: |final truth| <= 2 ms
in at least 9 runs of 10.
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import wine_e2e  # noqa: E402
from bench_run import run_timed  # noqa: E402

ALLOWANCE_MS = 25.0
PASS_SAMPLES = 12
COUNTED = range(2, PASS_SAMPLES)  # samples 2..11 of a pass enter its figures

OFFSETS = [  # (label, offset ms, TZ)
    ("-5 s", -5000, "UTC"),
    ("-400 ms", -400, "UTC"),
    ("0", 0, "UTC"),
    ("+700 ms", 700, "UTC"),
    ("+59 min 59.9 s", 3599900, "UTC"),
    ("+250 ms, +05:30", 250, "Asia/Kolkata"),
]
ASSUMED_PATH = (52, 2, 0)  # the asymmetry the fixed 25 ms assume
PATHS = [  # (radio to watch, radio to PC, watch processing delay) ms
    (2, 2, 0),
    (10, 10, 0),
    (2, 2, 40),
    ASSUMED_PATH,
]


def sample_truths(sim):
    """The TRUTH line logged with each time sample, in order."""
    truths = []
    after_sample = False
    for line in sim.log_lines():
        if line.startswith("WATCH-RX 02 "):
            after_sample = True
        elif line.startswith("TRUTH ") and not line.startswith("TRUTH final"):
            if after_sample:
                truths.append(float(line.split()[1]))
            after_sample = False
    return truths


def run_row(offset_ms, zone, to_watch, to_pc, process):
    result, sim, wall_ms = run_timed(
        "ORV2SET.exe", zone,
        ["--offset-ms", str(offset_ms), "--radio-to-watch-ms", str(to_watch),
         "--radio-to-pc-ms", str(to_pc), "--process-delay-ms", str(process)])
    averages = [line for line in result.stdout.split("\n") if line.startswith("average diff = ")]
    truths = sample_truths(sim)
    if len(averages) != 3 or len(truths) != 3 * PASS_SAMPLES:
        raise SystemExit("unexpected run:\n%s\n%d samples" % (result.stdout, len(truths)))
    third = averages[2].split()
    return {
        "reported": int(third[3]),
        "delay": int(third[-2]),
        "truth": statistics.mean(truths[2 * PASS_SAMPLES + i] for i in COUNTED),
        "final": sim.truth_final(),
        "wall": wall_ms,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repeat", type=int, default=1, help="runs per row (default 1)")
    parser.add_argument("--quick", action="store_true", help="the 2 ms / 2 ms rows only")
    parser.add_argument("--assumed", type=int, default=0, metavar="N",
                        help="N runs of the path the 25 ms assume only")
    args = parser.parse_args()
    if args.assumed > 0:
        jobs = [(ASSUMED_PATH, OFFSETS[i % len(OFFSETS)]) for i in range(args.assumed)]
    else:
        paths = PATHS[:1] if args.quick else PATHS
        jobs = [(path, offset) for path in paths for offset in OFFSETS
                for _ in range(args.repeat)]
    print("| start offset | to watch / to PC / processing | 3rd pass reported | 3rd pass truth |"
          " reported - truth | final truth | predicted | final - predicted | goals met |"
          " avg delay | wall |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    worst = {}
    try:
        wine_e2e.session()  # starts Wine and its services before any timed run
        for (to_watch, to_pc, process), (label, offset, zone) in jobs:
            row = run_row(offset, zone, to_watch, to_pc, process)
            unseen = (to_watch - to_pc) / 2.0  # the asymmetry the method cannot see
            predicted = ALLOWANCE_MS - unseen
            seen = row["reported"] - row["truth"]
            residual = row["final"] - predicted
            ok = abs(residual) <= 2.0 and abs(seen - unseen) <= 1.0
            print("| %s | %g / %g / %g ms | %d | %.3f | %+.3f | %.3f | %.1f | %+.3f | %s |"
                  " %d ms | %.0f ms |"
                  % (label, to_watch, to_pc, process, row["reported"], row["truth"], seen,
                     row["final"], predicted, residual, "yes" if ok else "NO",
                     row["delay"], row["wall"]), flush=True)
            w = worst.setdefault((to_watch, to_pc, process), {"runs": 0, "within": 0,
                                                                "residual": 0.0, "seen": 0.0,
                                                                "residuals": [], "seens": []})
            w["runs"] += 1
            w["within"] += abs(residual) <= 2.0
            w["residual"] = max(w["residual"], abs(residual))
            w["seen"] = max(w["seen"], abs(seen - unseen))
            w["residuals"].append(residual)
            w["seens"].append(seen - unseen)
    finally:
        wine_e2e.teardown()
    for (to_watch, to_pc, process), w in sorted(worst.items()):
        print("%g / %g / %g ms: final within 2 ms of the prediction in %d of %d runs (median %+.2f),"
              " worst %.3f ms; reported - truth - unseen asymmetry median %+.2f, worst %.3f ms"
              % (to_watch, to_pc, process, w["within"], w["runs"], statistics.median(w["residuals"]),
                 w["residual"], statistics.median(w["seens"]), w["seen"]))


if __name__ == "__main__":
    main()
