#!/usr/bin/env python3
"""The demo (scripts/demo.sh runs it after the builds): the programs under
Wine against the simulated access point and watch, their output as a user
on a console would see it.

Each step starts a fresh simulator, runs one program with standard output on
a terminal (so "not redirected"), and shows standard output, standard error,
the exit status and what the simulator saw. The demo fails (exit 1) when a
program's exit status is not the one its step expects.

Uses the Wine harness of the end-to-end tests (tests/e2e/harness.py): a Wine
prefix in the native build tree, the access point registered there as a
Ports-class device on COM5, the simulator's pseudo-terminal linked as COM5.
"""

import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402


def show(title, text):
    print("--- %s ---" % title)
    sys.stdout.write(text if not text or text.endswith("\n") else text + "\n")


def run_step(heading, program, args=(), sim_options=(), stdin=None, cwd=None, expect=0,
             sim=None):
    """Runs one program against a fresh simulator, or against `sim` when given (left
    running for the next step); True when its exit status is expect."""
    print("\n=== %s ===" % heading)
    print("$ wine %s%s" % (program, "".join(" " + a for a in args)))
    if stdin is not None:
        print("(answers typed: %r)" % stdin)
    sys.stdout.flush()
    own_sim = sim is None
    if own_sim:
        sim = harness.start_sim(sim_options)
    frames_before, requests_before = len(sim.rx_frames()), len(sim.watch_rx())
    try:
        result = harness.run_exe(program, args, stdin=stdin, cwd=cwd, timeout=300)
    finally:
        if own_sim:
            sim.stop()
    show("standard output", result.stdout)
    show("standard error", result.stderr)
    frames = sim.rx_frames()
    print("--- exit status %d; the access point received %d frames, the watch %d requests ---"
          % (result.exit_code, len(frames) - frames_before, len(sim.watch_rx()) - requests_before))
    if result.exit_code != expect:
        print("!!! expected exit status %d" % expect)
        return False
    return True


def main():
    harness.session()
    print("Wine prefix: %s" % harness.prefix_dir())
    print("Access point registered as \"%s\" on COM%d; the simulator answers on that port."
          % (harness.DEVICE_DESC, harness.DEFAULT_PORT))
    ok = True

    # The memory dump: 48 lines of the watch's configuration memory.
    ok &= run_step("ORV2DUMP: the watch's configuration memory", "ORV2DUMP.exe")

    # The accuracy reader: the watch's clock against the PC's, and its
    # information blocks. The simulated watch runs 250 ms ahead.
    ok &= run_step("ORV2GET: how far the watch's clock is off", "ORV2GET.exe",
                   sim_options=["--offset-ms", "250"])

    # The HEQ parameter tool: the sample ORV2PARAM.INI of docs/sample in its
    # current directory, and a user who answers yes to setting the values, yes
    # to storing them in flash and no to resetting the watch.
    heq_dir = os.path.join(harness.session().run_dir, "orv2param")
    os.makedirs(heq_dir, exist_ok=True)
    shutil.copy(os.path.join(ROOT, "docs", "sample", "ORV2PARAM.INI"), heq_dir)
    ok &= run_step("ORV2PARAM: the watch's HEQ parameters set from ORV2PARAM.INI", "ORV2PARAM.exe",
                   stdin="y\ny\nn\n", cwd=heq_dir)

    # The setter on a watch 3.5 s behind, then the accuracy reader on the same
    # watch: the difference is gone (ORV2SET leaves the watch about 25 ms ahead
    # on the simulator's symmetric radio path, as its algorithm intends).
    watch = harness.start_sim(["--offset-ms", "-3500"])
    try:
        ok &= run_step("ORV2SET: the watch's time, zone and DST set from the PC's", "ORV2SET.exe",
                       sim=watch)
        ok &= run_step("ORV2GET: the same watch after ORV2SET", "ORV2GET.exe", sim=watch)
    finally:
        watch.stop()

    print("\nThe demo %s." % ("ran as expected" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        status = main()
    finally:
        harness.teardown()
    sys.exit(status)
