#!/usr/bin/env python3
"""The demo (scripts/demo.sh runs it after the builds): the programs under
Wine against the simulated access point and watch, then the native Linux
programs against it, their output as a user on a console would see it.

Each step starts a fresh simulator, runs one or more programs against it with
standard output on a terminal (so "not redirected"), and shows standard
output, standard error, the exit status and how many frames the access point
received. The demo fails (exit 1) when a program's exit status is not the one
its step expects.

Uses the harness of the end-to-end tests (tests/harness/): under Wine
(wine_e2e.py) a Wine prefix in the native build tree, the access point registered there as a
Ports-class device on COM5, the simulator's pseudo-terminal linked as COM5.
The native programs (native_e2e.py) are given the simulator's
pseudo-terminal with port=.
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "harness"))
import wine_e2e  # noqa: E402
import native_e2e  # noqa: E402


def show(title, text):
    print("--- %s ---" % title)
    sys.stdout.write(text if not text or text.endswith("\n") else text + "\n")


def run_program(sim, program, args=(), stdin=None, cwd=None, expect=0):
    """Runs one program against sim and shows what happened; True when its exit
    status is expect. A lower-case name is a native program, given the
    simulator's port with port=."""
    native = program.islower()
    if native:
        args = ["port=" + sim.link] + list(args)
    print("$ %s%s%s" % ("" if native else "wine ", program, "".join(" " + a for a in args)))
    if stdin is not None:
        print("(answers typed: %r)" % stdin)
    sys.stdout.flush()
    frames_before = len(sim.rx_frames())
    if native:
        result = native_e2e.run_program(program, args, stdin=stdin, cwd=cwd, timeout=300)
    else:
        result = wine_e2e.run_exe(program, args, stdin=stdin, cwd=cwd, timeout=300)
    show("standard output", result.stdout)
    show("standard error", result.stderr)
    print("--- exit status %d; the access point received %d frames ---"
          % (result.exit_code, len(sim.rx_frames()) - frames_before))
    truth = sim.truth()
    if truth:
        print("--- the simulator: the watch's clock is %+.1f ms from the PC's local time ---"
              % truth[-1])
    if result.exit_code != expect:
        print("!!! expected exit status %d" % expect)
        return False
    return True


def run_step(heading, runs, sim_options=(), native=False):
    """One simulated access point and watch for a list of program runs
    (dicts of run_program's arguments); True when every run went as expected."""
    print("\n=== %s ===" % heading)
    sim = native_e2e.start_sim(sim_options) if native else wine_e2e.start_sim(sim_options)
    try:
        return all([run_program(sim, **run) for run in runs])
    finally:
        sim.stop()


def param_folder():
    """A folder holding a sample ORV2PARAM.INI, the tool's current directory."""
    folder = os.path.join(wine_e2e.run_dir(), "param")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ORV2PARAM.INI"), "w", newline="") as f:
        f.write("[heq_info]\r\n"
                "heq_a=1000\r\nheq_b=-2000\r\nheq_c=300000\r\nheq_temp_offset=-12\r\n"
                "inhibition_correction=-56\r\nTC_flags=129\r\nT2_b=-300\r\nT2_a5=400\r\n")
    return folder


def main():
    wine_e2e.session()
    print("Wine prefix: %s" % wine_e2e.prefix_dir())
    print("Access point registered as \"%s\" on COM%d; the simulator answers on that port."
          % (wine_e2e.DEVICE_DESC, wine_e2e.DEFAULT_PORT))
    ok = True

    # The memory dump: 48 lines of the watch's configuration memory.
    ok &= run_step("ORV2DUMP: the watch's configuration memory",
                   [dict(program="ORV2DUMP.exe")])

    # The accuracy reader: the watch's clock against the PC's, and its
    # information blocks. The simulated watch runs 250 ms ahead.
    ok &= run_step("ORV2GET: how far the watch's clock is off",
                   [dict(program="ORV2GET.exe")], sim_options=["--offset-ms", "250"])

    # The HEQ parameter tool: the INI file's values beside the watch's, then
    # written, stored in flash and the watch reset on the user's answers.
    ok &= run_step("ORV2PARAM: HEQ parameters from ORV2PARAM.INI into the watch",
                   [dict(program="ORV2PARAM.exe", stdin="y\ny\ny\n", cwd=param_folder())])

    # The setter on a watch 3.5 s ahead, then the accuracy reader on the same
    # watch. The setter's fixed 25 ms correction assumes a watch that reads its
    # clock 25 ms after the midpoint of an exchange (docs/benchmarks.md); the
    # simulated watch is given that path (52 ms towards it, 2 ms back), so it
    # ends on the PC's local time while both tools report about +25 ms.
    ok &= run_step("ORV2SET, then ORV2GET: setting the watch's clock",
                   [dict(program="ORV2SET.exe"), dict(program="ORV2GET.exe")],
                   sim_options=["--offset-ms", "3500", "--radio-to-watch-ms", "52",
                                "--radio-to-pc-ms", "2"])

    # The native Linux programs on the same kind of simulated access point,
    # named with port= (with a real one: orv2get port=/dev/ttyACM0).
    ok &= run_step("Natively on Linux: orv2dump and orv2get",
                   [dict(program="orv2dump"), dict(program="orv2get")],
                   sim_options=["--offset-ms", "-120"], native=True)

    print("\nThe demo %s." % ("ran as expected" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    try:
        status = main()
    finally:
        wine_e2e.teardown()
    sys.exit(status)
