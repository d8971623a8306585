"""The simulator for the end-to-end tests: orv2sim on a Wine prefix's COM port (or any link
path), driven by the simulator tests' own driver (tests/sim/sim_process.py)."""

import os
import sys
import time

import e2e_run
import wine_session
from e2e_run import HarnessError

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sim"))
from sim_process import SimProcess, SimStartError  # noqa: E402

SIM_MAX_SECONDS = 900


class Sim(SimProcess):
    """One orv2sim process with its pseudo-terminal linked at `link`; stopped at the latest
    when the test process ends."""

    def __init__(self, link, options=(), scenario=None, env=None):
        base = e2e_run.next_name("sim", "")
        words = []
        if scenario is not None:
            scenario_path = base + ".scenario"
            with open(scenario_path, "w") as f:
                f.write(scenario)
            words += ["--scenario", scenario_path]
        words += list(options)
        if os.path.islink(link):
            os.unlink(link)  # left by a simulator that was killed
        try:
            super().__init__(e2e_run.sim_path(), link, base, words, env=e2e_run.base_env(env),
                             max_seconds=SIM_MAX_SECONDS, ready_timeout=15)
        except SimStartError as e:
            raise HarnessError(str(e)) from None
        self.command = self.argv
        e2e_run.track_sim(self)

    def stop(self, timeout=10):
        """SIGTERM, then SIGKILL if it lingers; returns the exit status."""
        code = super().stop(timeout=timeout)
        e2e_run.forget_sim(self)
        return code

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


def start_sim(options=(), scenario=None, port=wine_session.DEFAULT_PORT, env=None):
    """Starts orv2sim on the prefix's COM<port>; env adds to its environment (e.g. TZ,
    which must match the programs' TZ for clock tests)."""
    wine_session.session()
    sim = Sim(wine_session.com_link(port), options, scenario, env)
    sim.port = port
    return sim

