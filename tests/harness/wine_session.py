"""The process's one Wine session: the prefix (created once, reused), an exclusive lock on it,
our own wineserver, the crash debugger disabled, and the default device registered.
Teardown: Wine first, then the simulators, then the lock."""

import atexit
import errno
import fcntl
import glob
import os
import shutil
import subprocess
import time

import e2e_run
from e2e_run import HarnessError, native_build_dir, shim_path, win_build_dir

AEDEBUG_KEY = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug"
PREFIX_MARKER = ".orv-harness-ready"
SERVER_PERSIST_SECONDS = 300
DEFAULT_PORT = 5  # the COM port of the default device and of start_sim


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


def wine_path(path):
    """The Z: drive path Wine programs see for a Linux path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine_env(extra=None):
    env = e2e_run.base_env()
    env.update({
        "WINEPREFIX": prefix_dir(),
        "WINEDEBUG": "-all",
        "WINEARCH": "win64",
        "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
    })
    if extra:
        env.update(extra)
    return env


class _Session:
    def __init__(self):
        self.lock_file = None
        self.server = None
        self.server_log = None
        self.run_dir = None
        self.registered = []      # instance names registered in this session
        self.default_port = None  # port of the default registration, None when changed


_session = None


def run_quiet(command, log_path, timeout, env=None, check=True):
    """Runs a Wine helper command with its output appended to a log file; a failure
    (check) says what the command wrote."""
    with open(log_path, "ab") as log:
        log.write(("$ %s\n" % " ".join(command)).encode())
        log.flush()
        start = log.tell()
        try:
            rc = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                env=env or wine_env(), timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            raise HarnessError("%s did not end within %d s (log: %s)"
                               % (" ".join(command), timeout, log_path))
        if rc != 0:
            log.write(b"(ended with %d)\n" % rc)
    if check and rc != 0:
        raise HarnessError("%s failed with %d (log: %s): %s"
                           % (" ".join(command), rc, log_path, output_since(log_path, start)))
    return rc


def output_since(log_path, start):
    """What a command wrote to its log from `start` on (its last 2000 bytes), or a note
    that it wrote nothing."""
    with open(log_path, "rb") as log:
        log.seek(start)
        text = log.read().decode("utf-8", "replace").strip()
    return text[-2000:] if text else "(nothing on its output)"


def setup_log():
    return os.path.join(e2e_run.run_dir(), "wine-setup.log")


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
    run_quiet(["wineserver", "-k"], log_path, timeout, check=False)


def _ensure_prefix(log_path):
    prefix = prefix_dir()
    marker = os.path.join(prefix, PREFIX_MARKER)
    if os.path.isfile(marker) and os.path.isfile(os.path.join(prefix, "system.reg")):
        return
    _kill_server(log_path)
    shutil.rmtree(prefix, ignore_errors=True)
    run_quiet(["wineboot", "-i"], log_path, timeout=300)
    # wineboot started a server of default persistence: wait until it ends.
    if run_quiet(["wineserver", "-w"], log_path, timeout=300, check=False) != 0:
        _kill_server(log_path)
    if not os.path.isfile(os.path.join(prefix, "system.reg")):
        raise HarnessError("wineboot -i made no prefix in %s (log: %s)" % (prefix, log_path))
    with open(marker, "w") as f:
        f.write("created by tests/harness/wine_e2e.py\n")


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
                                env=wine_env(), start_new_session=True)
    log.close()
    deadline = time.monotonic() + 10
    while not _server_socket_present() and time.monotonic() < deadline:
        if s.server.poll() is not None:
            raise HarnessError("wineserver ended at once (log: %s)" % s.server_log)
        time.sleep(0.02)
    run_quiet(["wine", "reg", "add", AEDEBUG_KEY, "/v", "Debugger", "/t", "REG_SZ",
               "/d", "", "/f"], setup_log(), timeout=180)
    if s.server.poll() is not None:
        raise HarnessError("wineserver ended during start-up (log: %s)" % s.server_log)


def _server_alive():
    return _session.server is not None and _session.server.poll() is None


def ensure_server():
    """Restarts our wineserver if it ended (it persists only a while after the last program)."""
    if not _server_alive():
        _start_server()


def session():
    """Starts the process's Wine session once; later calls return at once."""
    global _session
    if _session is not None:
        ensure_server()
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
    from wine_devices import reset_devices  # it registers on this session
    s.lock_file = _acquire_lock()
    atexit.register(teardown)
    s.run_dir = e2e_run.run_dir()
    log = setup_log()
    _ensure_prefix(log)
    _kill_server(log)  # a server left by a killed test process
    _start_server()
    reset_devices()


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
        e2e_run.stop_sims()
        if s.lock_file is not None:
            s.lock_file.close()
