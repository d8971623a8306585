"""Wine end-to-end harness: the real .exe files under Wine against orv2sim.

Every tests/e2e/test_*.py imports this module (python3 standard library only).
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
  ORV_WIN_BUILD_DIR=build/x-win ORV_NATIVE_BUILD_DIR=build/x-native \\
      python3 tests/e2e/test_dump.py [-k name]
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
          timeout=180) -> Result
      name: an .exe of the Windows build ("ORV2DUMP.exe") or a path.
      stdin: None (end of input at once) or a str piped to the program.
      stdout_mode: 'pty' (a character device: "not redirected"), 'file'
      (a disk file: redirected), 'pipe' (redirected), 'null' (/dev/null, a
      character device). env: extra variables (defaults TZ=UTC, LC_ALL=C.UTF-8).
      cwd: default the test file's run folder (where the tools look for INI
      files). A program still running after timeout is killed and the call
      raises WineTimeout with what it had printed.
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

Example (tests/e2e/test_example.py):
    import harness

    class ResetTest(harness.WineTestCase):
        def test_dump_of_default_memory(self):
            sim = self.start_sim(["--sync-delay-ms", "100"])
            result = self.run_exe("ORV2DUMP.exe")
            self.assertEqual(result.exit_code, 0, result.stderr)
            self.assertEqual(sim.rx_frames()[0], bytes.fromhex("ff 01 04 00"))
            self.assertEqual(result.modem[0], "DTR 1")

    if __name__ == "__main__":
        harness.main()
"""

import atexit
import errno
import fcntl
import glob
import os
import pty
import select
import shutil
import signal
import subprocess
import threading
import time
import tty
import unittest

DEVICE_DESC = "TI CC1111 Low-Power RF to USB CDC Serial Port"
DEFAULT_PORT = 5
PORTS_CLASS_GUID = "{4D36E978-E325-11CE-BFC1-08002BE10318}"
DEVICE_ID = r"USB\VID_FFFF&PID_0A01"
ENUM_KEY = "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Enum\\" + DEVICE_ID
AEDEBUG_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
PREFIX_MARKER = ".orv-harness-ready"
SERVER_PERSIST_SECONDS = 300
SIM_MAX_SECONDS = 900


class HarnessError(Exception):
    """The harness could not set up or drive Wine or the simulator."""


class WineTimeout(AssertionError):
    """A program under Wine did not end within its time-out."""


# --- paths -------------------------------------------------------------------------------

def _env_dir(name):
    value = os.environ.get(name, "")
    if not value:
        raise HarnessError("%s is not set: run the end-to-end tests through ctest in the native "
                           "build, or set ORV_WIN_BUILD_DIR and ORV_NATIVE_BUILD_DIR" % name)
    path = os.path.abspath(value)
    if not os.path.isdir(path):
        raise HarnessError("%s=%s is not a directory (build it first)" % (name, path))
    return path


def win_build_dir():
    return _env_dir("ORV_WIN_BUILD_DIR")


def native_build_dir():
    return _env_dir("ORV_NATIVE_BUILD_DIR")


def sim_path():
    return os.environ.get("ORV_SIM") or os.path.join(native_build_dir(), "orv2sim")


def shim_path():
    return os.environ.get("ORV_PTYSHIM") or os.path.join(native_build_dir(), "liborv_ptyshim.so")


def prefix_dir():
    return os.path.join(native_build_dir(), "wineprefix")


def exe_path(name):
    """An .exe of the Windows build by file name, or a path as given."""
    path = name if os.sep in name else os.path.join(win_build_dir(), name)
    if not os.path.isfile(path):
        raise HarnessError("no such program: %s (is the Windows build complete?)" % path)
    return path


def com_link(port):
    return os.path.join(prefix_dir(), "dosdevices", "com%d" % port)


def _wine_path(path):
    """The Z: drive path Wine programs see for a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


# --- the session -------------------------------------------------------------------------

class _Session:
    def __init__(self):
        self.lock_file = None
        self.server = None
        self.server_log = None
        self.run_dir = None
        self.sims = []
        self.registered = []      # instance names registered in this session
        self.default_port = None  # port of the default registration, None when changed
        self.counter = 0


_session = None


def _wine_env(extra=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    env.update({
        "WINEPREFIX": prefix_dir(),
        "WINEDEBUG": "-all",
        "WINEARCH": "win64",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
        "TZ": "UTC",
        "LC_ALL": "C.UTF-8",
    })
    for name in ("LD_PRELOAD", "ORV_MODEM_LOG", "ORV_NOTTY"):
        env.pop(name, None)
    if extra:
        env.update(extra)
    return env


def _run_quiet(command, log_path, timeout, env=None, check=True):
    """Runs a Wine helper command with its output appended to a log file."""
    with open(log_path, "ab") as log:
        log.write(("$ %s\n" % " ".join(command)).encode())
        log.flush()
        try:
            rc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                env=env or _wine_env(), timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not end within %d s (log: %s)"
                               % (" ".join(command), timeout, log_path))
    if check and rc != 0:
        raise HarnessError("%s failed with %d (log: %s)" % (" ".join(command), rc, log_path))
    return rc


def _acquire_lock(timeout=1800):
    path = prefix_dir() + ".lock"
    handle = open(path, "a+")
    deadline = time.monotonic() + timeout
    while True:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return handle
        except OSError as e:
            if e.errno not in (errno.EAGAIN, errno.EACCES):
                raise
        if time.monotonic() > deadline:
            handle.close()
            raise HarnessError("another test process holds %s" % path)
        time.sleep(0.2)


def _kill_server(log_path, timeout=30):
    """Stops every Wine process of the prefix (no error when none runs)."""
    _run_quiet(["wineserver", "-k"], log_path, timeout, check=False)


def _ensure_prefix(log_path):
    prefix = prefix_dir()
    marker = os.path.join(prefix, PREFIX_MARKER)
    if os.path.isfile(marker) and os.path.isfile(os.path.join(prefix, "system.reg")):
        return
    _kill_server(log_path)
    shutil.rmtree(prefix, ignore_errors=True)
    _run_quiet(["wineboot", "-i"], log_path, timeout=300)
    # wineboot started a server of default persistence: wait until it ends.
    if _run_quiet(["wineserver", "-w"], log_path, timeout=300, check=False) != 0:
        _kill_server(log_path)
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        raise HarnessError("wineboot -i made no prefix in %s (log: %s)" % (prefix, log_path))
    with open(marker, "w") as f:
        f.write("created by tests/e2e/harness.py\n")


def _server_socket_present():
    st = os.stat(prefix_dir())
    name = "server-%x-%x" % (st.st_dev, st.st_ino)
    return bool(glob.glob("/tmp/wine-*/%s/socket" % name) or
                glob.glob("/tmp/.wine-%d/%s/socket" % (os.getuid(), name)))


def _start_server():
    """Starts our own wineserver, then one quiet program so that Wine's
    services start now with harmless standard streams (later programs would
    otherwise lend them theirs), disabling the crash debugger on the way."""
    s = _session
    s.server_log = os.path.join(s.run_dir, "wineserver.log")
    log = open(s.server_log, "ab")
    s.server = subprocess.Popen(["wineserver", "-f", "-p", str(SERVER_PERSIST_SECONDS)],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                env=_wine_env(), start_new_session=True)
    log.close()
    deadline = time.monotonic() + 10
    while not _server_socket_present() and time.monotonic() < deadline:
        if s.server.poll() is not None:
            raise HarnessError("wineserver ended at once (log: %s)" % s.server_log)
        time.sleep(0.02)
    boot_log = os.path.join(s.run_dir, "wine-setup.log")
    _run_quiet(["wine", "reg", "add", AEDEBUG_KEY, "/v", "Debugger", "/t", "REG_SZ",
                "/d", "", "/f"], boot_log, timeout=180)
    if s.server.poll() is not None:
        raise HarnessError("wineserver ended during start-up (log: %s)" % s.server_log)


def _server_alive():
    return _session.server is not None and _session.server.poll() is None


def session():
    """Starts the process's Wine session once; later calls return at once."""
    global _session
    if _session is not None:
        if not _server_alive():
            _start_server()
        return _session
    for tool in ("wine", "wineserver", "wineboot"):
        if shutil.which(tool) is None:
            raise HarnessError("%s is not installed (scripts/test.sh installs Wine)" % tool)
    if not os.path.isfile(shim_path()):
        raise HarnessError("no shim library %s: build the native tree first" % shim_path())
    s = _Session()
    _session = s
    try:
        _open_session(s)
    except BaseException:
        teardown()
        raise
    return s


def _open_session(s):
    import __main__
    s.lock_file = _acquire_lock()
    atexit.register(teardown)
    if (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGTERM) == signal.SIG_DFL):
        signal.signal(signal.SIGTERM, _exit_on_signal)  # so that teardown still runs
    test_name = os.path.splitext(os.path.basename(getattr(__main__, "__file__", "e2e")))[0]
    s.run_dir = os.path.join(native_build_dir(), "e2e-runs", test_name)
    shutil.rmtree(s.run_dir, ignore_errors=True)
    os.makedirs(s.run_dir)
    setup_log = os.path.join(s.run_dir, "wine-setup.log")
    _ensure_prefix(setup_log)
    _kill_server(setup_log)  # a server left by a killed test process
    _start_server()
    reset_devices()


def _exit_on_signal(signum, frame):
    # unittest records SystemExit as a test error and goes on; an interrupt
    # ends the run, and atexit's teardown stops Wine and the simulators.
    raise KeyboardInterrupt("signal %d" % signum)


def teardown():
    """Wine first, then the simulators, then the prefix lock."""
    global _session
    s = _session
    if s is None:
        return
    _session = None
    try:
        if s.server is not None:
            _kill_server(os.path.join(s.run_dir, "wine-setup.log"))
            try:
                s.server.wait(timeout=15)
            except subprocess.TimeoutExpired:
                s.server.kill()
                s.server.wait(timeout=5)
    finally:
        for sim in list(s.sims):
            sim.stop()
        if s.lock_file is not None:
            s.lock_file.close()


def run_dir():
    return session().run_dir


def _next_name(stem, suffix):
    s = session()
    s.counter += 1
    return os.path.join(s.run_dir, "%s-%03d%s" % (stem, s.counter, suffix))


# --- device registration -----------------------------------------------------------------

def _reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def _reg_multi_sz(items):
    data = "".join(item + "\0" for item in items) + "\0"
    return "hex(7):" + ",".join("%02x" % b for b in data.encode("utf-16-le"))


def _import_reg(lines):
    """Imports .reg lines (UTF-16LE with BOM, as regedit needs for REG_MULTI_SZ)."""
    path = _next_name("registry", ".reg")
    text = "\r\n".join(["Windows Registry Editor Version 5.00", ""] + lines + [""])
    with open(path, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le"))
    session()
    _run_quiet(["wine", "regedit", "/S", _wine_path(path)],
               os.path.join(_session.run_dir, "wine-setup.log"), timeout=120)


def _device_lines(instance, port_name, description):
    key = "[%s\\%s]" % (ENUM_KEY, instance)
    lines = [key,
             '"ClassGUID"=%s' % _reg_string(PORTS_CLASS_GUID),
             '"Class"="Ports"',
             '"Mfg"="orv2sim"',
             '"HardwareID"=%s' % _reg_multi_sz([DEVICE_ID])]
    if description is not None:
        lines.append('"DeviceDesc"=%s' % _reg_string(description))
        friendly = description + (" (%s)" % port_name if port_name else "")
        lines.append('"FriendlyName"=%s' % _reg_string(friendly))
    lines.append("")
    lines.append("[%s\\%s\\Device Parameters]" % (ENUM_KEY, instance))
    if port_name is not None:
        lines.append('"PortName"=%s' % _reg_string(port_name))
    lines.append("")
    return lines


def register_device(port_name="COM%d" % DEFAULT_PORT, description=DEVICE_DESC, instance=None):
    """Registers one Ports-class device; returns its instance name."""
    s = session()
    if instance is None:
        instance = "ORV%04d" % (len(s.registered) + 1)
        while instance in s.registered:
            instance += "X"
    _import_reg(_device_lines(instance, port_name, description))
    if instance not in s.registered:
        s.registered.append(instance)
    s.default_port = None
    return instance


def unregister_device(instance=None):
    """Removes one registered device, or all of them (an unplugged access point)."""
    s = session()
    if instance is None:
        _import_reg(["[-%s]" % ENUM_KEY, ""])
        s.registered = []
    else:
        _import_reg(["[-%s\\%s]" % (ENUM_KEY, instance), ""])
        if instance in s.registered:
            s.registered.remove(instance)
    s.default_port = None


def reset_devices(port=DEFAULT_PORT):
    """Leaves exactly one device: the access point's description on COM<port>."""
    s = session()
    if s.default_port == port:
        return
    _import_reg(["[-%s]" % ENUM_KEY, ""] +
                _device_lines("ORV0001", "COM%d" % port, DEVICE_DESC))
    s.registered = ["ORV0001"]
    s.default_port = port


# --- the simulator -----------------------------------------------------------------------

class Sim:
    """One orv2sim process serving the prefix's COM<port>."""

    def __init__(self, options=(), scenario=None, port=DEFAULT_PORT, env=None):
        s = session()
        self.port = port
        self.link = com_link(port)
        base = _next_name("sim", "")
        self.log_path = base + ".log"
        self.ready_path = base + ".ready"
        self.stderr_path = base + ".stderr"
        command = [sim_path(), "--pty-link", self.link, "--log", self.log_path,
                   "--ready", self.ready_path, "--max-seconds", str(SIM_MAX_SECONDS)]
        if scenario is not None:
            scenario_path = base + ".scenario"
            with open(scenario_path, "w") as f:
                f.write(scenario)
            command += ["--scenario", scenario_path]
        command += [str(option) for option in options]
        self.command = command
        if not os.path.isfile(command[0]):
            raise HarnessError("no simulator %s: build the native tree first" % command[0])
        if os.path.islink(self.link):
            os.unlink(self.link)  # left by a simulator that was killed
        sim_env = _wine_env(env)
        sim_env.pop("WINEPREFIX")
        stderr = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stderr,
                                     stderr=stderr, env=sim_env, start_new_session=True)
        stderr.close()
        self.returncode = None
        s.sims.append(self)
        deadline = time.monotonic() + 15
        while not os.path.exists(self.ready_path):
            if self.proc.poll() is not None:
                self._forget()
                raise HarnessError("orv2sim ended with %d before it was ready: %s"
                                   % (self.proc.returncode, self.stderr_text()))
            if time.monotonic() > deadline:
                self.stop()
                raise HarnessError("orv2sim was not ready within 15 s: " + self.stderr_text())
            time.sleep(0.01)

    def _forget(self):
        if _session is not None and self in _session.sims:
            _session.sims.remove(self)

    def alive(self):
        return self.proc.poll() is None

    def stop(self, timeout=10):
        """SIGTERM, then SIGKILL if it lingers; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.returncode = self.proc.returncode
        self._forget()
        return self.returncode

    def stderr_text(self):
        try:
            with open(self.stderr_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def sanitizer_report(self):
        """The simulator's sanitizer report, or "" when it has none."""
        text = self.stderr_text()
        for mark in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            if mark in text:
                return text
        return ""

    # Log readers: whole lines only (a line being written is left for the next call).
    def log_lines(self):
        try:
            with open(self.log_path, "r", encoding="ascii", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        lines = text.split("\n")
        return lines[:-1]

    def _payloads(self, kind):
        head = kind + " "
        return [line[len(head):] for line in self.log_lines() if line.startswith(head)]

    def rx_frames(self):
        """Frames the PC sent, as bytes, in order."""
        return [bytes.fromhex(p) for p in self._payloads("RX")]

    def tx_frames(self):
        """Replies the simulator sent, as bytes (with garbage or cut short as sent)."""
        return [bytes.fromhex(p) for p in self._payloads("TX")]

    def watch_rx(self):
        """19-byte requests that reached the watch."""
        return [bytes.fromhex(p) for p in self._payloads("WATCH-RX")]

    def watch_tx(self):
        """19-byte watch replies put in the access point's queue."""
        return [bytes.fromhex(p) for p in self._payloads("WATCH-TX")]

    def events(self):
        """EVENT texts, e.g. "sync-end", "tempoff -12"."""
        return self._payloads("EVENT")

    def truth(self):
        """TRUTH samples in ms (watch clock minus host local clock), without the final one."""
        return [float(p) for p in self._payloads("TRUTH") if not p.startswith("final")]

    def truth_final(self):
        finals = [p for p in self._payloads("TRUTH") if p.startswith("final ")]
        return float(finals[-1].split()[1]) if finals else None

    def wait_for(self, prefix, timeout=10.0):
        """Waits until a log line starts with prefix; returns it (HarnessError after timeout)."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.log_lines():
                if line.startswith(prefix):
                    return line
            if time.monotonic() > deadline:
                raise HarnessError("no simulator log line %r within %.1f s" % (prefix, timeout))
            time.sleep(0.02)


def start_sim(options=(), scenario=None, port=DEFAULT_PORT, env=None):
    """Starts orv2sim on the prefix's COM<port>; env adds to its environment (e.g. TZ,
    which must match the programs' TZ for clock tests)."""
    return Sim(options, scenario, port, env)


# --- running programs --------------------------------------------------------------------

class Result:
    def __init__(self, command, stdout_raw, stderr_raw, exit_raw, modem):
        self.command = command
        self.stdout_raw = stdout_raw
        self.stderr_raw = stderr_raw
        self.exit_raw = exit_raw
        self.exit_code = exit_raw - 256 if exit_raw >= 128 else exit_raw
        self.stdout = _text(stdout_raw)
        self.stderr = _text(stderr_raw)
        self.modem = modem
        self.crashed = "Unhandled exception" in self.stderr or "Unhandled page fault" in self.stderr

    def __repr__(self):
        return ("Result(exit_code=%d, stdout=%r, stderr=%r, modem=%r)"
                % (self.exit_code, self.stdout, self.stderr, self.modem))


def _text(raw):
    return raw.decode("latin-1").replace("\r\n", "\n")


def _read_available(fd, chunks):
    """Reads what fd has now; False at end of data (EOF, or EIO of a closed pty)."""
    while True:
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return True
        except OSError as e:
            if e.errno == errno.EIO:
                return False
            raise
        if not data:
            return False
        chunks.append(data)


class _Reader(threading.Thread):
    """Collects a descriptor's output until its end, or until told that the
    program ended and nothing more is waiting (Wine helpers such as conhost can
    keep a copy of the descriptor open after the program has gone)."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.chunks = []
        self.program_ended = threading.Event()
        os.set_blocking(fd, False)

    def run(self):
        while True:
            ended = self.program_ended.is_set()
            readable, _, _ = select.select([self.fd], [], [], 0.05)
            if readable and not _read_available(self.fd, self.chunks):
                return
            if ended and not readable:
                # After the program's exit its bytes are already queued: a
                # non-blocking read takes the last of them (the kernel pushes a
                # pseudo-terminal's pending input before it answers).
                _read_available(self.fd, self.chunks)
                return

    def finish(self, timeout=10):
        self.program_ended.set()
        self.join(timeout)
        os.close(self.fd)
        return b"".join(self.chunks)


def run_exe(name, args=(), stdin=None, stdout_mode="pty", env=None, cwd=None, timeout=180):
    """Runs a Windows program under Wine; see the module documentation."""
    s = session()
    if not _server_alive():
        _start_server()
    command = ["wine", exe_path(name)] + [str(a) for a in args]
    modem_log = _next_name("modem", ".log")
    extra = {"LD_PRELOAD": shim_path(), "ORV_MODEM_LOG": modem_log}
    if stdout_mode == "pty":
        extra["ORV_NOTTY"] = "1"
    extra.update(env or {})
    run_env = _wine_env(extra)

    stdout_file = None
    stdout_reader = None
    close_after_start = []
    if stdout_mode == "pty":
        master, slave = pty.openpty()
        tty.setraw(slave)  # no CRLF translation: the program's exact bytes
        stdout_target = slave
        close_after_start.append(slave)
        stdout_reader = _Reader(master)
    elif stdout_mode == "file":
        stdout_file = _next_name("stdout", ".txt")
        stdout_target = open(stdout_file, "wb")
        close_after_start.append(stdout_target)
    elif stdout_mode == "pipe":
        read_end, write_end = os.pipe()
        stdout_target = write_end
        close_after_start.append(write_end)
        stdout_reader = _Reader(read_end)
    elif stdout_mode == "null":
        stdout_target = subprocess.DEVNULL
    else:
        raise ValueError("stdout_mode must be 'pty', 'file', 'pipe' or 'null'")
    err_read, err_write = os.pipe()
    close_after_start.append(err_write)
    stderr_reader = _Reader(err_read)

    try:
        proc = subprocess.Popen(command, stdin=subprocess.PIPE if stdin is not None else
                                subprocess.DEVNULL, stdout=stdout_target, stderr=err_write,
                                env=run_env, cwd=cwd or s.run_dir, start_new_session=True)
    finally:
        for item in close_after_start:
            item.close() if hasattr(item, "close") else os.close(item)
    if stdout_reader:
        stdout_reader.start()
    stderr_reader.start()
    if stdin is not None:
        threading.Thread(target=_feed, args=(proc.stdin, stdin.encode("latin-1")),
                         daemon=True).start()
    timed_out = False
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=30)
    stdout_raw = stdout_reader.finish() if stdout_reader else b""
    stderr_raw = stderr_reader.finish()
    if stdout_file:
        with open(stdout_file, "rb") as f:
            stdout_raw = f.read()
    try:
        with open(modem_log) as f:
            modem = f.read().splitlines()
    except FileNotFoundError:
        modem = []
    if timed_out:
        raise WineTimeout("%s did not end within %d s; stdout %r; stderr %r"
                          % (" ".join(command[1:]), timeout, _text(stdout_raw),
                             _text(stderr_raw)))
    if proc.returncode < 0:
        raise HarnessError("%s was killed by signal %d" % (" ".join(command), -proc.returncode))
    return Result(command, stdout_raw, stderr_raw, proc.returncode, modem)


def _feed(pipe, data):
    try:
        pipe.write(data)
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


# --- unittest glue -----------------------------------------------------------------------

class WineTestCase(unittest.TestCase):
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
        self._sims = []

    def tearDown(self):
        reports = []
        for sim in self._sims:
            sim.stop()
            report = sim.sanitizer_report()
            if report:
                reports.append(report)
        self._sims = []
        super().tearDown()
        if reports:
            self.fail("the simulator reported a fault:\n" + "\n".join(reports))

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
