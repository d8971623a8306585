"""Shared by the clock benchmarks: one timed run of a program under Wine
against a fresh simulator, both in the same time zone."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "harness"))
import wine_e2e  # noqa: E402


def run_timed(program, zone, sim_options):
    """Runs program once; returns (result, stopped simulator, wall time in ms).
    Ends the benchmark when the program fails."""
    env = {"TZ": zone}
    sim = wine_e2e.start_sim(sim_options, env=env)
    try:
        started = time.monotonic()
        result = wine_e2e.run_exe(program, env=env)
        wall_ms = (time.monotonic() - started) * 1000.0
    finally:
        sim.stop()
    if result.exit_code != 0:
        raise SystemExit("%s failed (%d): %s" % (program, result.exit_code, result.stderr))
    return result, sim, wall_ms
