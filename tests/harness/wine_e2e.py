"""The harness's front for Wine: the real .exe files under Wine against orv2sim.

Every test of tests/e2e/wine/ imports this module (python3 standard library only), and those of
tests/e2e/both/ through e2e_build.py. It gathers these parts of the harness (tests/harness/, on
PYTHONPATH) behind one API:
  e2e_run.py       build paths, the run folder, the base environment, exit clean-up
                   (shared with native_e2e.py)
  e2e_sim.py       the simulator on a link path, on the driver sim_process.py shared
                   with the simulator's own tests
  run_program.py   the process runner and its Result (shared with native_e2e.py)
  sim_cleanup.py   the test cases' simulator clean-up (shared with native_e2e.py)
  wine_session.py  the Wine prefix, its lock and our wineserver
  wine_devices.py  the Ports-class devices in the prefix's registry
  wine_run.py      running a program under Wine
CTest runs each test file as its own process; within a process the harness
keeps ONE Wine session:

- a Wine prefix inside the native build tree (<native>/wineprefix), created
  once (wineboot -i) and reused while its marker file says it is complete;
- an exclusive lock on it (<native>/wineprefix.lock) for the whole process, so
  two test processes never share the prefix or its COM ports at once (CTest
  also gives every e2e test the resource lock "wine");
- one wineserver started by the harness (wineserver -f -p 300) with its own log,
  so it never inherits a program's standard streams or a pseudo-terminal;
- the crash debugger disabled (a crash exits with 5, an abort with 3, not 0);
- one Ports-class device "TI CC1111 Low-Power RF to USB CDC Serial Port" with
  PortName COM5 (DEFAULT_PORT) registered; WineTestCase puts this registration
  back before every test;
- LD_PRELOAD of the shim (<native>/liborv_ptyshim.so) into every program: it
  gives pseudo-terminals DTR/RTS (logged per run, Result.modem) and, for
  stdout_mode 'pty', hides the terminal from Wine so standard output is a plain
  character device receiving the exact bytes.

Teardown (at exit, also after SIGTERM, or teardown()): Wine first (wineserver -k), then every
simulator still running, then the lock.

Paths come from the environment (CTest sets them):
  ORV_WIN_BUILD_DIR     the Windows build (the .exe files)
  ORV_NATIVE_BUILD_DIR  the native build (orv2sim, liborv_ptyshim.so, prefix)
To run one file by hand:
  PYTHONPATH=tests/harness ORV_WIN_BUILD_DIR=build/x-win ORV_NATIVE_BUILD_DIR=build/x-native \\
      python3 tests/e2e/wine/test_dump.py [-k name]
Each test file's run files (simulator logs, stdout files, modem logs) are kept
in <native>/e2e-runs/<file name>/ for reading after a failure.

API
  start_sim(options=(), scenario=None, port=DEFAULT_PORT, env=None) -> Sim
      Starts orv2sim with its pseudo-terminal linked as the prefix's
      dosdevices/com<port>. options: list of command-line words; scenario: the
      text of a scenario file. Returns once the port is ready.
  Sim: .log_lines() .rx_frames() .tx_frames() .watch_rx() .watch_tx()
      .events() .truth() .truth_final() .wait_for(prefix, timeout) .stop()
      Frames are bytes; events are the texts after "EVENT ".
  run_exe(name, args=(), stdin=None, stdout_mode='pty', env=None, cwd=None,
          timeout=180, prefix=()) -> Result
      name: an .exe of the Windows build ("ORV2DUMP.exe") or a path.
      stdin: None (end of input at once) or a str piped to the program.
      stdout_mode: 'pty' (a character device: "not redirected"), 'file'
      (a disk file: redirected), 'pipe' (redirected), 'null' (/dev/null, a
      character device). env: extra variables (defaults TZ=UTC, LC_ALL=C.UTF-8).
      cwd: default the test file's run folder (where the tools look for INI
      files). A program still running after timeout is killed and the call
      raises WineTimeout with what it had printed. prefix: a command that
      runs wine (a shell that sets a limit), the Wine server started before.
  Result: .stdout .stderr (str, latin-1 decoded, CRLF -> LF) .stdout_raw
      .stderr_raw (bytes) .exit_code (signed: the low byte as int8, so -2 is
      -2) .exit_raw (0..255) .modem (["DTR 1", "RTS 1", "DTR 0", ...])
      .crashed (an unhandled exception was reported).
  register_device(port_name="COM5", description=DEVICE_DESC, instance=None)
      Registers one more Ports-class device (port_name or description None
      leaves that value out). Devices enumerate in the order of their instance
      names; the default ones are ORV0001, ORV0002, ... in registration order.
  unregister_device(instance=None)   one device, or every device (None)
  reset_devices(port=DEFAULT_PORT)   back to the one default device
  teardown()
  WineTestCase: a unittest.TestCase whose setUpClass starts the session and
      whose setUp resets the devices; self.start_sim / self.run_exe stop the
      test's simulators in tearDown, fail a test whose simulator reported a
      sanitizer error, and (run_exe) fail on a program crash unless
      allow_crash=True. main() runs the file's tests (verbosity 2).

Example (tests/e2e/wine/test_example.py):
    import wine_e2e

    class ResetTest(wine_e2e.WineTestCase):
        def test_dump_of_default_memory(self):
            sim = self.start_sim(["--sync-delay-ms", "100"])
            result = self.run_exe("ORV2DUMP.exe")
            self.assertEqual(result.exit_code, 0, result.stderr)
            self.assertEqual(sim.rx_frames()[0], bytes.fromhex("ff 01 04 00"))
            self.assertEqual(result.modem[0], "DTR 1")

    if __name__ == "__main__":
        wine_e2e.main()
"""

import unittest

from e2e_run import (HarnessError, native_build_dir, run_dir, shim_path, sim_path,  # noqa: F401
                     win_build_dir)
from e2e_sim import SIM_MAX_SECONDS, Sim  # noqa: F401
from run_program import Result, WineTimeout, _feed, _Reader  # noqa: F401
from sim_cleanup import SimulatorCleanup
from wine_devices import (DEVICE_DESC, DEVICE_ID, ENUM_KEY, PORTS_CLASS_GUID,  # noqa: F401
                          register_device, reset_devices, unregister_device)
from wine_run import run_exe  # noqa: F401
from wine_session import (AEDEBUG_KEY, DEFAULT_PORT, PREFIX_MARKER,  # noqa: F401
                          SERVER_PERSIST_SECONDS, com_link, exe_path, prefix_dir, session,
                          teardown)
from wine_session import wine_path as _wine_path  # noqa: F401


def start_sim(options=(), scenario=None, port=DEFAULT_PORT, env=None):
    """Starts orv2sim on the prefix's COM<port>; env adds to its environment (e.g. TZ,
    which must match the programs' TZ for clock tests)."""
    session()
    sim = Sim(com_link(port), options, scenario, env)
    sim.port = port
    return sim


class WineTestCase(SimulatorCleanup, unittest.TestCase):
    """Base class of the end-to-end tests: one Wine session per process, the
    default device registered before each test, the test's simulators stopped
    after it."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        session()

    def setUp(self):
        super().setUp()
        reset_devices()

    def start_sim(self, options=(), scenario=None, port=DEFAULT_PORT, env=None):
        sim = start_sim(options, scenario, port, env)
        self._sims.append(sim)
        return sim

    def run_exe(self, name, args=(), allow_crash=False, **kwargs):
        result = run_exe(name, args, **kwargs)
        if not allow_crash and result.crashed:
            self.fail("%s crashed: %r" % (name, result))
        return result


def main():
    unittest.main(verbosity=2)
