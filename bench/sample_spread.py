#!/usr/bin/env python3
"""How far an honest time sample strays from its series: the figure behind the bound by which a
sampling pass retakes a sample (kSeriesSpreadMs in sync/time_samples.h).

Runs ORV2GET (one pass of 22 samples) and ORV2SET (three passes of 12) against a clean orv2sim,
on one build, RUNS times each, optionally with LOAD busy processes beside them, and prints per
program the spread of each pass: the largest distance of a counted sample's difference ("diff NN")
from the median of its pass, in ms; and the samples the passes retook (time requests the
simulator heard beyond the samples the passes need). A clean run retakes nothing.

Usage (after building; the Wine build needs the native one for the simulator):
  python3 bench/sample_spread.py native|wine [RUNS] [LOAD]
RUNS per program (default 20); LOAD busy processes (default 0).
Paths: ORV_NATIVE_BUILD_DIR (default build/native), ORV_WIN_BUILD_DIR (default build/win).
"""

import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
os.environ.setdefault("ORV_NATIVE_BUILD_DIR", os.path.join(ROOT, "build", "native"))
os.environ.setdefault("ORV_WIN_BUILD_DIR", os.path.join(ROOT, "build", "win"))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))

# Program, samples its passes store in all, and the simulator's options: a watch 250 ms ahead
# with the default radio delays.
PROGRAMS = [("orv2get", 22), ("orv2set", 36)]
SIM_OPTIONS = ["--offset-ms", "250"]
DIFF = re.compile(r"^diff (\d\d) = (-?\d+)$")


def passes(stdout):
    """The counted differences of each pass, in ms, in the order printed."""
    found, current = [], []
    for line in stdout.splitlines():
        match = DIFF.match(line.strip())
        if match:
            if match.group(1) == "02" and current:
                found.append(current)
                current = []
            current.append(int(match.group(2)))
    if current:
        found.append(current)
    return found


def spread(diffs):
    middle = statistics.median(diffs)
    return max(abs(d - middle) for d in diffs)


def run_once(build, program, needed):
    sim = build.start_sim(SIM_OPTIONS)
    try:
        command, env = build.command(program, [], sim)
        result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=180)
    finally:
        sim.stop()
    stdout = result.stdout.decode("latin-1")
    if result.returncode != 0:
        raise SystemExit("%s ended %d:\n%s%s" % (program, result.returncode, stdout,
                                                  result.stderr.decode("latin-1")))
    heard = sum(1 for request in sim.watch_rx() if request[0] == 0x02)
    return [spread(p) for p in passes(stdout)], heard - needed


def main():
    args = sys.argv[1:]
    if not args or args[0] not in ("native", "wine"):
        raise SystemExit(__doc__)
    runs = int(args[1]) if len(args) > 1 else 20
    load = int(args[2]) if len(args) > 2 else 0
    import soak_builds
    build, _ = soak_builds.for_build(args[0])
    burners = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(load)]
    started = time.monotonic()
    try:
        print("| build | load | program | passes | spread: median | 99th pct | largest | retakes |")
        print("|---|---|---|---|---|---|---|---|")
        for program, needed in PROGRAMS:
            spreads, retakes = [], 0
            for _ in range(runs):
                run_spreads, run_retakes = run_once(build, program, needed)
                spreads += run_spreads
                retakes += run_retakes
            spreads.sort()
            p99 = spreads[min(len(spreads) - 1, int(len(spreads) * 0.99))]
            print("| %s | %d | %s | %d | %g ms | %g ms | %g ms | %d |"
                  % (args[0], load, program, len(spreads), statistics.median(spreads), p99,
                     spreads[-1], retakes), flush=True)
    finally:
        for burner in burners:
            burner.kill()
    print("%.0f s of wall time" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
