"""The two builds the end-to-end soak (soak.py) plays against: how each starts the
simulators and a program, and what a stopped program's status looks like. Used by
tests/e2e/both/test_soak.py and bench/e2e_soak.py.

  for_build(name) -> (build, run_dir)   name "native" or "wine"
  unit_tests()                          the unit tests' binary, which prints the schedules
"""

import os
import signal

import e2e_run

CTRL_C_EXIT = 0xC000013A & 0xFF  # what a Unix parent sees of STATUS_CONTROL_C_EXIT


class NativeBuild:
    """The native programs, given the simulator's port with port=."""

    name = "native"
    stopped_status = "signal %d" % signal.SIGINT  # a stopped program ends by the signal

    def __init__(self):
        import native_e2e
        self._front = native_e2e
        self._help = {}
        # The NTP server's files (true_time_runs) go with this build's own run files, not
        # into the Wine soak's folder of the same name.
        e2e_run._run_dir = native_e2e.run_dir()

    def start_sim(self, options):
        return self._front.start_sim(options)

    def command(self, program, args, sim):
        return ([self._front.program_path(program), "port=" + sim.link] + list(args),
                self._front.base_env())

    def help_text(self, program):
        if program not in self._help:
            self._help[program] = self._front.run_program(program, ["--help"]).stdout
        return self._help[program]


class WineBuild:
    """The .exe files under Wine on COM5, found by discovery (the default device must be
    registered, as WineTestCase does). A stop is SIGINT, which Wine turns into Ctrl-C."""

    name = "wine"
    stopped_status = CTRL_C_EXIT - 256 if CTRL_C_EXIT >= 128 else CTRL_C_EXIT

    def __init__(self):
        import wine_e2e
        import wine_session
        self._front = wine_e2e
        self._session = wine_session
        self._help = {}

    def start_sim(self, options):
        return self._front.start_sim(options)

    def command(self, program, args, sim):
        self._session.session()
        self._session.ensure_server()
        env = self._session.wine_env({"LD_PRELOAD": e2e_run.shim_path(),
                                      "ORV_MODEM_LOG": e2e_run.next_name("modem", ".log"),
                                      "ORV_NOTTY": "1"})  # the exact bytes on the terminal
        return ["wine", self._session.exe_path(program.upper() + ".exe")] + list(args), env

    def help_text(self, program):
        if program not in self._help:
            self._help[program] = self._front.run_exe(program.upper() + ".exe",
                                                      ["--help"]).stdout
        return self._help[program]


def for_build(name):
    """The build of that name and its folder of run files."""
    if name == "native":
        build = NativeBuild()
        import native_e2e
        return build, native_e2e.run_dir()
    build = WineBuild()
    build._front.session()
    build._front.reset_devices()
    return build, e2e_run.run_dir()


def unit_tests():
    return os.path.join(e2e_run.native_build_dir(), "orv_unit_tests")
