"""The harness's front for the native programs: those of the build tree (orv2get,
orv2set, orv2param, orv2dump) against orv2sim on a pseudo-terminal that they
open through port=, no Wine.

Every test of tests/e2e/native/ imports this module, and those of tests/e2e/both/
through e2e_build.py. It keeps the vocabulary of the front for Wine (wine_e2e.py),
on the parts both share in tests/harness/ (on PYTHONPATH), so that one table can
run on both builds:
  start_sim(options=(), scenario=None, env=None) -> Sim with the same log
      readers (.rx_frames() .watch_rx() .events() .truth() ...) and .link,
      the path of its pseudo-terminal;
  run_program(name, args=(), stdin=None, stdout_mode='pty', env=None, cwd=None,
              timeout=180, modem_lines=False, prefix=(), as_user=None) -> Result (.stdout
      .stderr .exit_code .exit_raw .modem); name is "orv2get" etc.; the programs open
      the pseudo-terminal as it is, without modem lines, as a user would
      (.modem is None); with modem_lines=True the shim (liborv_ptyshim.so) is
      preloaded so the pseudo-terminal has DTR and RTS, logged in .modem;
      as_user="nobody" runs it as that user (runuser, so as root), from a copy
      that user can reach (program_for_user);
  NativeTestCase: stops the test's simulators, fails on a sanitizer report
      of a program or a simulator; run files in <native>/native-e2e-runs/<file>/.

Paths: ORV_NATIVE_BUILD_DIR (CTest sets it, and PYTHONPATH=tests/harness).
"""

import atexit
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import e2e_run
import e2e_sim
import run_program as run_program_module
from e2e_run import HarnessError, shim_path  # noqa: F401  (test_rate preloads the shim)
from sim_cleanup import SimulatorCleanup

SIM_MAX_SECONDS = 600
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")


def native_build_dir():
    return e2e_run.native_build_dir()


def program_path(name):
    path = os.path.join(native_build_dir(), name)
    if not os.path.isfile(path):
        raise HarnessError("no such program: %s (build the native tree)" % path)
    return path


_user_folder = []


def program_for_user(name):
    """The program copied into a folder of its own that every user may enter: a run as
    another user must not depend on the build tree's folders letting that user in (a
    clone in root's home does not). One copy per program and process, removed at exit."""
    if not _user_folder:
        folder = tempfile.mkdtemp(prefix="orv-e2e-programs-")
        os.chmod(folder, 0o755)
        atexit.register(shutil.rmtree, folder, True)
        _user_folder.append(folder)
    copy = os.path.join(_user_folder[0], name)
    if not os.path.exists(copy):
        shutil.copy(program_path(name), copy)
        os.chmod(copy, 0o755)
    return copy


_run_dir = None
_counter = [0]


def run_dir():
    """This test file's folder of run files, emptied once per process."""
    global _run_dir
    if _run_dir is None:
        import __main__
        name = os.path.splitext(os.path.basename(getattr(__main__, "__file__", "native")))[0]
        _run_dir = os.path.join(native_build_dir(), "native-e2e-runs", name)
        shutil.rmtree(_run_dir, ignore_errors=True)
        os.makedirs(_run_dir)
    return _run_dir


def next_name(stem, suffix=""):
    _counter[0] += 1
    return os.path.join(run_dir(), "%s-%03d%s" % (stem, _counter[0], suffix))


def base_env(extra=None):
    env = dict(os.environ)
    for name in ("LD_PRELOAD", "ORV_MODEM_LOG", "ORV_NOTTY", "WINEPREFIX"):
        env.pop(name, None)
    env.update({"TZ": "UTC", "LC_ALL": "C.UTF-8"})
    if extra:
        env.update(extra)
    return env


class Sim(e2e_sim.Sim):
    """One orv2sim whose pseudo-terminal is linked at a path in the run folder."""

    def __init__(self, options=(), scenario=None, env=None):  # pylint: disable=super-init-not-called
        base = next_name("sim")
        self.port = None
        self.link = base + ".tty"
        self.log_path = base + ".log"
        self.ready_path = base + ".ready"
        self.stderr_path = base + ".stderr"
        command = [e2e_run.sim_path(), "--pty-link", self.link, "--log", self.log_path,
                   "--ready", self.ready_path, "--max-seconds", str(SIM_MAX_SECONDS)]
        if scenario is not None:
            with open(base + ".scenario", "w") as f:
                f.write(scenario)
            command += ["--scenario", base + ".scenario"]
        command += [str(option) for option in options]
        self.command = command
        stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stderr,
                                     stderr=stderr, env=base_env(env), start_new_session=True)
        stderr.close()
        self.returncode = None
        deadline = time.monotonic() + 15
        while not os.path.exists(self.ready_path):
            if self.proc.poll() is not None:
                raise HarnessError("orv2sim ended with %d before it was ready: %s"
                                           % (self.proc.returncode, self.stderr_text()))
            if time.monotonic() > deadline:
                self.stop()
                raise HarnessError("orv2sim was not ready within 15 s")
            time.sleep(0.01)


def start_sim(options=(), scenario=None, env=None):
    return Sim(options, scenario, env)


def run_program(name, args=(), stdin=None, stdout_mode="pty", env=None, cwd=None, timeout=180,
                modem_lines=False, prefix=(), as_user=None):
    """Runs a native program; see the module documentation. `prefix` is a
    command that runs it (["prlimit", "--fsize=4000", "--"])."""
    program = program_path(name)
    if as_user is not None:
        prefix = ["runuser", "-u", as_user, "--"] + list(prefix)
        program = program_for_user(name)
    command = list(prefix) + [program] + [str(a) for a in args]
    modem_log = next_name("modem", ".log")
    extra = {}
    if modem_lines:
        extra = {"LD_PRELOAD": shim_path(), "ORV_MODEM_LOG": modem_log}
    extra.update(env or {})
    if "LD_PRELOAD" in extra:
        # A preloaded library comes before the sanitizers' runtime.
        extra.setdefault("ASAN_OPTIONS", "verify_asan_link_order=0")
    run_env = base_env(extra)
    result = run_program_module._run(command, run_env, stdin, stdout_mode, cwd or run_dir(),
                                     timeout, modem_log, run_program_module.WineTimeout,
                                     name_file=next_name)
    if not modem_lines:
        result.modem = None  # a pseudo-terminal has no modem lines to watch
    return result


def sanitizer_report(text):
    return text if any(mark in text for mark in SANITIZER_MARKS) else ""


class NativeTestCase(SimulatorCleanup, unittest.TestCase):
    """Base class of the native end-to-end tests."""

    maxDiff = None

    def start_sim(self, options=(), scenario=None, env=None):
        sim = start_sim(options, scenario, env)
        self._sims.append(sim)
        return sim

    def run_program(self, name, args=(), **kwargs):
        result = run_program(name, args, **kwargs)
        report = sanitizer_report(result.stderr)
        if report:
            self.fail("%s reported a fault:\n%s" % (name, report))
        return result


def main():
    unittest.main(verbosity=2)
