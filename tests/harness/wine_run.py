"""Running a Windows program under Wine for the end-to-end tests: the modem-line shim
preloaded, the Wine session's environment, on the runner both builds share (run_program.py)."""

import e2e_run
import wine_session
from run_program import WineTimeout, _run


def run_exe(name, args=(), stdin=None, stdout_mode="pty", env=None, cwd=None, timeout=180,
            prefix=()):
    """Runs a Windows program under Wine; see wine_e2e.py. `prefix` is a
    command that runs wine (a shell setting a limit); the Wine server is
    started before, outside it."""
    s = wine_session.session()
    wine_session.ensure_server()
    command = list(prefix) + ["wine", wine_session.exe_path(name)] + [str(a) for a in args]
    modem_log = e2e_run.next_name("modem", ".log")
    extra = {"LD_PRELOAD": e2e_run.shim_path(), "ORV_MODEM_LOG": modem_log}
    if stdout_mode == "pty":
        extra["ORV_NOTTY"] = "1"  # Wine then writes the exact bytes to the terminal
    extra.update(env or {})
    return _run(command, wine_session.wine_env(extra), stdin, stdout_mode, cwd or s.run_dir,
                timeout, modem_log, WineTimeout)
