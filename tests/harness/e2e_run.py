"""What every part of the end-to-end harness uses: the build paths from the environment, the
test process's run folder and its file names, the programs' base environment, and the
simulators to stop when the process ends."""

import atexit
import os
import shutil
import signal
import threading


class HarnessError(Exception):
    """The harness could not set up or drive Wine, a program or the simulator."""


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


def base_env(extra=None):
    """This process's environment for a program or the simulator: no display, no preloads,
    TZ=UTC and LC_ALL=C.UTF-8 unless extra says otherwise."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD", "ORV_MODEM_LOG", "ORV_NOTTY"):
        env.pop(name, None)
    env.update({"TZ": "UTC", "LC_ALL": "C.UTF-8"})
    if extra:
        env.update(extra)
    return env


# --- the run folder ----------------------------------------------------------------------

_run_dir = None
_counter = 0
_sims = []  # simulators running, stopped at exit


def run_dir():
    """<native>/e2e-runs/<test file name>/, emptied when this process first uses it."""
    global _run_dir
    if _run_dir is None:
        import __main__
        stop_on_signal()
        name = os.path.splitext(os.path.basename(getattr(__main__, "__file__", "e2e")))[0]
        path = os.path.join(native_build_dir(), "e2e-runs", name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        _run_dir = path
    return _run_dir


def next_name(stem, suffix):
    """A new file name in the run folder: <stem>-<number><suffix>."""
    global _counter
    folder = run_dir()
    _counter += 1
    return os.path.join(folder, "%s-%03d%s" % (stem, _counter, suffix))


def track_sim(sim):
    _sims.append(sim)


def forget_sim(sim):
    if sim in _sims:
        _sims.remove(sim)


def stop_sims():
    for sim in list(_sims):
        sim.stop()


# Registered at import, before any Wine session registers its teardown: exit handlers run in
# reverse order, so Wine stops first and the simulators after it.
atexit.register(stop_sims)


def _exit_on_signal(signum, frame):
    # unittest records SystemExit as a test error and goes on; an interrupt
    # ends the run, and the exit handlers stop Wine and the simulators.
    raise KeyboardInterrupt("signal %d" % signum)


def stop_on_signal():
    """Makes SIGTERM end the process through its exit handlers (unless it has a handler)."""
    if (threading.current_thread() is threading.main_thread()
            and signal.getsignal(signal.SIGTERM) == signal.SIG_DFL):
        signal.signal(signal.SIGTERM, _exit_on_signal)
