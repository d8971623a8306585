#!/usr/bin/env python3
"""True time in the tools, the native build beside the Windows one under Wine in
one run: ORV2GET's "watch minus UTC" line against the simulator's truth for a few
watch offsets and server shifts (the goal: within 1 ms), and ORV2SET with ntp=
leaving the watch where the algorithm predicts against the server's time
(25 - (to watch - to PC) / 2 ms ahead of it; 25 ms on the simulator's
symmetric 2 / 2 ms radio path).

The scripted server (orv2ntpsim) runs on the loopback with its clock shifted
by the given amount, so UTC here is the PC's clock plus the shift and the
watch's truth against UTC is the simulator's truth minus the shift.

Usage (after building both trees):
  ORV_WIN_BUILD_DIR=build/win ORV_NATIVE_BUILD_DIR=build/native \\
      python3 bench/true_time.py [--count N]
"""

import argparse
import os
import re
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import wine_e2e  # noqa: E402
import native_e2e  # noqa: E402
import true_time_runs  # noqa: E402

SAMPLES = 22
USED = range(2, SAMPLES)
READINGS = [(250, 120.0), (-1500, -37.5), (2500, 500.0), (-37, -250.0)]
SETS = [(-3000, 400.0), (700, -250.0)]
PREDICTED_SET_MS = 25.0
WATCH_LINE = re.compile(r"^watch minus UTC = ([-+]\d+\.\d) ms \(within (\d+\.\d) ms\)", re.M)


def run(native, program, sim, server):
    if native:
        return native_e2e.run_program(program.lower(), ["port=" + sim.link,
                                                        "ntp=" + server.address])
    return wine_e2e.run_exe(program + ".exe", ["ntp=" + server.address])


def start_sim(native, watch_ms):
    options = ["--offset-ms", str(watch_ms)]
    return native_e2e.start_sim(options) if native else wine_e2e.start_sim(options)


def run_against_server(native, program, watch_ms, shift_ms):
    server = true_time_runs.NtpServer(["--shift-ms", shift_ms])
    try:
        sim = start_sim(native, watch_ms)
        result = run(native, program, sim, server)
        sim.stop()
    finally:
        server.stop()
    return result, sim


def reading_error(native, watch_ms, shift_ms):
    result, sim = run_against_server(native, "ORV2GET", watch_ms, shift_ms)
    line = WATCH_LINE.search(result.stdout)
    if result.exit_code != 0 or line is None:
        raise SystemExit("ORV2GET gave no figure against UTC: %r" % result)
    truth = statistics.mean(sim.truth()[i] for i in USED)
    return float(line.group(1)) - (truth - shift_ms), float(line.group(2))


def set_error(native, watch_ms, shift_ms):
    result, sim = run_against_server(native, "ORV2SET", watch_ms, shift_ms)
    final = sim.truth_final()
    if result.exit_code != 0 or final is None:
        raise SystemExit("ORV2SET did not set the watch: %r" % result)
    return final - shift_ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--count", type=int, default=3, help="runs per row and build (default 3)")
    args = parser.parse_args()
    wine_e2e.session()
    print("| ORV2GET: watch, server shift | build | error (reported - truth), mean | worst | bound |")
    print("|---|---|---|---|---|")
    for watch_ms, shift_ms in READINGS:
        for native in (True, False):
            runs = [reading_error(native, watch_ms, shift_ms) for _ in range(args.count)]
            errors = [error for error, _ in runs]
            print("| %+d ms, %+g ms | %s | %+.2f ms | %+.1f ms | %.1f ms |"
                  % (watch_ms, shift_ms, "native" if native else "Wine", statistics.mean(errors),
                     max(errors, key=abs), max(bound for _, bound in runs)), flush=True)
    print()
    print("| ORV2SET: watch, server shift | build | final error against UTC, mean | worst "
          "| predicted |")
    print("|---|---|---|---|---|")
    for watch_ms, shift_ms in SETS:
        for native in (True, False):
            finals = [set_error(native, watch_ms, shift_ms) for _ in range(args.count)]
            print("| %+d ms, %+g ms | %s | %+.1f ms | %+.1f ms | %+.0f ms |"
                  % (watch_ms, shift_ms, "native" if native else "Wine", statistics.mean(finals),
                     max(finals, key=lambda f: abs(f - PREDICTED_SET_MS)), PREDICTED_SET_MS),
                  flush=True)
    return 0


if __name__ == "__main__":
    try:
        status = main()
    finally:
        wine_e2e.teardown()
    sys.exit(status)
