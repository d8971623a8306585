"""The simulator for the end-to-end tests of both builds: orv2sim with its pseudo-terminal
linked at a path (a Wine prefix's COM port, or a file the native programs open), driven by the
simulator tests' own driver (sim_process.py)."""

import os
import time

import e2e_run
from e2e_run import HarnessError
from sim_process import SimProcess, SimStartError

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

