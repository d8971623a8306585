"""The end-to-end soak (tests/harness/soak.py) with the Windows programs under Wine: a
handful of the fault campaign's seeds per tool played by the simulators, every run judged
by the campaign's invariants from their logs. A stop is SIGINT to the Wine process, which
Wine turns into Ctrl-C. bench/e2e_soak.py runs any number."""

import os

import e2e_run
import harness
import soak
import wine_session

# Seeds in the test command: about two minutes of wall time under Wine.
FIRST_SEED = 1
SEEDS_PER_TOOL = {"get": 1, "get-ntp": 1, "set": 1, "tempoff": 2, "param": 2, "dump": 1}
CTRL_C_EXIT = 0xC000013A & 0xFF  # what a Unix parent sees of STATUS_CONTROL_C_EXIT


class WineBuild:
    """How the soak starts the simulators and a program under Wine (COM5, found by
    discovery: the default device must be registered, as WineTestCase does)."""

    name = "wine"
    stopped_status = CTRL_C_EXIT - 256 if CTRL_C_EXIT >= 128 else CTRL_C_EXIT

    def __init__(self):
        self._help = {}

    def start_sim(self, options):
        return harness.start_sim(options)

    def command(self, program, args, sim):
        wine_session.session()
        wine_session.ensure_server()
        env = wine_session.wine_env({"LD_PRELOAD": e2e_run.shim_path(),
                                     "ORV_MODEM_LOG": e2e_run.next_name("modem", ".log"),
                                     "ORV_NOTTY": "1"})  # the exact bytes on the terminal
        return ["wine", wine_session.exe_path(program.upper() + ".exe")] + list(args), env

    def help_text(self, program):
        if program not in self._help:
            self._help[program] = harness.run_exe(program.upper() + ".exe", ["--help"]).stdout
        return self._help[program]


def unit_tests():
    return os.path.join(e2e_run.native_build_dir(), "orv_unit_tests")


class SoakUnderWine(harness.WineTestCase):

    def test_every_invariant_holds_for_the_seeds(self):
        build = WineBuild()
        failures = []
        figures = {}
        for tool, count in SEEDS_PER_TOOL.items():
            figures.update(soak.soak(build, unit_tests(), [tool], FIRST_SEED, count,
                                     harness.run_dir(), say=failures.append))
        soak.print_figures(figures, build.name)
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    harness.main()
