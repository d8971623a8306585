#!/usr/bin/env python3
"""The end-to-end soak at any size: the fault campaign's schedules (seeds FIRST.. per tool)
played by orv2sim and orv2ntpsim against the programs of one build, each run judged by the
campaign's invariants from the simulators' logs (tests/harness/soak.py). Prints per tool the
runs, the faults played, the faults the simulators cannot play (left out), the failing runs
and the violations per invariant (the goal is 0 everywhere), and each failing run's seed,
schedule and replay command.

Usage (after building both trees; the Wine build needs the native one for the simulators):
  python3 bench/e2e_soak.py native|wine [TOOLS] [RUNS] [FIRST]
TOOLS: comma-separated among get,get-ntp,set,set-ntp,tempoff,param,dump (default all);
RUNS per tool (default 50); FIRST seed (default 101, past the seeds the test command runs).
Replay one run: python3 bench/e2e_soak.py native get 1 SEED
Paths: ORV_NATIVE_BUILD_DIR (default build/native), ORV_WIN_BUILD_DIR (default build/win).
A Wine soak holds the Wine prefix's lock: run it while no Wine test runs in that tree.
"""

import os
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
os.environ.setdefault("ORV_NATIVE_BUILD_DIR", os.path.join(ROOT, "build", "native"))
os.environ.setdefault("ORV_WIN_BUILD_DIR", os.path.join(ROOT, "build", "win"))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))


def main():
    args = sys.argv[1:]
    if not args or args[0] not in ("native", "wine"):
        raise SystemExit(__doc__)
    tools = args[1].split(",") if len(args) > 1 and args[1] != "all" else None
    runs = int(args[2]) if len(args) > 2 else 50
    first = int(args[3]) if len(args) > 3 else 101
    import soak
    import soak_builds
    build, run_dir = soak_builds.for_build(args[0])
    tools = tools or list(soak.TOOLS)
    unknown = [t for t in tools if t not in soak.TOOLS]
    if unknown:
        raise SystemExit("no such tool: %s (known: %s)" % (", ".join(unknown),
                                                          ",".join(soak.TOOLS)))
    started = time.monotonic()
    figures = soak.soak(build, soak_builds.unit_tests(), tools, first, runs, run_dir,
                        say=lambda text: print(text, flush=True))
    soak.print_figures(figures, build.name)
    total = sum(row["runs"] for row in figures.values())
    print("%d runs in %.0f s of wall time" % (total, time.monotonic() - started))


if __name__ == "__main__":
    main()
