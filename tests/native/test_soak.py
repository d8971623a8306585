"""The end-to-end soak (tests/harness/soak.py) with the native programs: a handful of the
fault campaign's seeds per tool played by the simulators, every run judged by the
campaign's invariants from their logs. bench/e2e_soak.sh runs any number."""

import os
import signal

import e2e_run
import native_harness
import soak

# Seeds in the test command: about a minute and a half of wall time.
FIRST_SEED = 1
SEEDS_PER_TOOL = {"get": 2, "get-ntp": 1, "set": 1, "set-ntp": 1, "tempoff": 2, "param": 2,
                  "dump": 2}


class NativeBuild:
    """How the soak starts the simulators and a native program."""

    name = "native"
    stopped_status = "signal %d" % signal.SIGINT  # a stopped program ends by the signal

    def __init__(self):
        self._help = {}
        # The NTP server's files (true_time_runs) go with this test's own run files, not
        # into the Wine soak's folder of the same name, which a parallel run is using.
        e2e_run._run_dir = native_harness.run_dir()

    def start_sim(self, options):
        return native_harness.start_sim(options)

    def command(self, program, args, sim):
        return ([native_harness.program_path(program), "port=" + sim.link] + list(args),
                native_harness.base_env())

    def help_text(self, program):
        if program not in self._help:
            self._help[program] = native_harness.run_program(program, ["--help"]).stdout
        return self._help[program]


def unit_tests():
    return os.path.join(native_harness.native_build_dir(), "orv_unit_tests")


class SoakNatively(native_harness.NativeTestCase):

    def test_every_invariant_holds_for_the_seeds(self):
        build = NativeBuild()
        failures = []
        figures = {}
        for tool, count in SEEDS_PER_TOOL.items():
            figures.update(soak.soak(build, unit_tests(), [tool], FIRST_SEED, count,
                                     native_harness.run_dir(), say=failures.append))
        soak.print_figures(figures, build.name)
        self.assertEqual(failures, [], "\n".join(failures))


if __name__ == "__main__":
    native_harness.main()
