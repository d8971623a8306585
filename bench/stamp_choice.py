#!/usr/bin/env python3
"""Receive stamp benchmark: where does a time reply really arrive?

Runs bench_stamp_choice.exe (bench/win/) under Wine against orv2sim. It takes
time samples as the sampling pass does, reading the PC's clock around the
send, around every buffer-status query and around the read. The simulator's
TRUTH line of each sample gives the moment the watch read its clock, on the
PC's clock: (watch minus PC at the send stamp) - truth, after the send stamp.
For each candidate pair of stamps this prints the mean and standard deviation
of (that moment - the candidates' midpoint), which is the error the candidate
adds to every reported difference. On a symmetric radio path the watch reads
its clock at the middle of the radio exchange, so an unbiased candidate shows
0; on an asymmetric one it shows half the asymmetry ((to watch - to PC) / 2),
which no choice of stamps on the PC can see.

Usage (after building both trees):
  ORV_WIN_BUILD_DIR=build/x-win ORV_NATIVE_BUILD_DIR=build/x-native \\
      python3 bench/stamp_choice.py [--runs N]
"""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import wine_e2e  # noqa: E402

SAMPLES = 22
DELAYS = [(2, 2), (10, 10), (2, 20)]  # (radio to watch, radio to PC) ms
FIELDS = ["diff0", "sendEnd", "prevStart", "prevEnd", "lastStart", "lastEnd", "readStart",
          "readEnd"]


def middle(a, b):
    return (a + b) / 2.0


def window_middle(s):
    """Halfway between the middles of the last exchange that did not find the
    reply (a query, or the send) and of the query that found it."""
    return middle(middle(s["prevStart"], s["prevEnd"]), middle(s["lastStart"], s["lastEnd"]))


# (name, send stamp, receive stamp), in ms after the send began.
CANDIDATES = [
    ("send start / after the read (the former stamps)", lambda s: 0.0, lambda s: s["readEnd"]),
    ("send start / start of the query that found it", lambda s: 0.0, lambda s: s["lastStart"]),
    ("send start / end of the query that found it", lambda s: 0.0, lambda s: s["lastEnd"]),
    ("send start / window between the query starts", lambda s: 0.0,
     lambda s: middle(s["prevStart"], s["lastStart"])),
    ("send start / window between the query ends", lambda s: 0.0,
     lambda s: middle(s["prevEnd"], s["lastEnd"])),
    ("send start / window between the query middles (chosen)", lambda s: 0.0, window_middle),
    ("send middle / window between the query middles", lambda s: s["sendEnd"] / 2.0,
     window_middle),
]


def run(offset, to_watch, to_pc):
    sim = wine_e2e.start_sim(["--offset-ms", str(offset), "--radio-to-watch-ms", str(to_watch),
                              "--radio-to-pc-ms", str(to_pc)])
    try:
        result = wine_e2e.run_exe("bench_stamp_choice.exe",
                                  ["\\\\.\\COM%d" % wine_e2e.DEFAULT_PORT, str(SAMPLES)])
    finally:
        sim.stop()
    if result.exit_code != 0:
        raise SystemExit("bench_stamp_choice.exe failed: " + result.stderr)
    truth = sim.truth()
    samples = []
    for line in result.stdout.split("\n"):
        if not line.startswith("stamps "):
            continue
        words = line.split()
        sample = dict(zip(FIELDS, (float(v) for v in words[2:10])))
        sample["polls"] = int(words[10])
        sample["watchRead"] = sample["diff0"] - truth[int(words[1])]
        samples.append(sample)
    return samples[2:]  # as the tools, leave the first two out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=2, help="runs of 20 samples per delay")
    args = parser.parse_args()
    try:
        wine_e2e.session()
        for to_watch, to_pc in DELAYS:
            samples = []
            for run_number in range(args.runs):
                samples += run(250 if run_number % 2 == 0 else -37, to_watch, to_pc)
            unseen = (to_watch - to_pc) / 2.0
            print("radio %g / %g ms, %d samples: send %.2f ms, status query %.2f ms, read %.2f ms,"
                  " query to query %.2f ms, %.2f queries per sample"
                  % (to_watch, to_pc, len(samples),
                     statistics.mean(s["sendEnd"] for s in samples),
                     statistics.mean(s["lastEnd"] - s["lastStart"] for s in samples),
                     statistics.mean(s["readEnd"] - s["readStart"] for s in samples),
                     statistics.mean(s["lastStart"] - s["prevStart"] for s in samples),
                     statistics.mean(s["polls"] for s in samples)))
            print()
            print("| stamps (send / receive) | error - half the asymmetry, mean | std. dev. |")
            print("|---|---|---|")
            for name, send, receive in CANDIDATES:
                errors = [s["watchRead"] - middle(send(s), receive(s)) - unseen for s in samples]
                print("| %s | %+.3f ms | %.3f ms |"
                      % (name, statistics.mean(errors), statistics.pstdev(errors)))
            print(flush=True)
    finally:
        wine_e2e.teardown()


if __name__ == "__main__":
    main()
