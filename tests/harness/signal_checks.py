"""What the signal tests of both builds check of a run stopped by a signal:
the moment it is aimed at, the clean stop the simulator saw, and the last line
on both streams."""

import os
import re
import signal
import subprocess
import time

WAIT_TIMEOUT = 90  # for the moment of the run the signal is aimed at
RUN_TIMEOUT = 90   # a hang guard only: a clean stop takes a few seconds


class SignalChecks:
    """A mixin for a test case that starts a program with start_new_session."""

    def decode_run(self, out, err):
        """Standard output and standard error as text; a subclass may check them."""
        return (out or b"").decode("latin-1"), err.decode("latin-1")

    def finish(self, proc):
        try:
            out, err = proc.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.communicate()
            self.fail("the program did not end after the signal")
        return self.decode_run(out, err)

    def wait_for_log(self, sim, proc, pattern):
        """Waits until the simulator logs a line matching pattern while the program runs."""
        deadline = time.monotonic() + WAIT_TIMEOUT
        while time.monotonic() < deadline and proc.poll() is None:
            if any(re.search(pattern, line) for line in sim.log_lines()):
                return
            time.sleep(0.05)
        out, err = self.finish(proc)
        self.fail("no %r while the program ran: %s%s" % (pattern, out, err))

    def assert_clean_stop(self, sim, events_before):
        """After the signal: sync mode ended, the link stopped, the access point reset."""
        after = sim.events()[events_before:]
        names = [e for e in after if e in ("sync-end", "link-stop", "ap-reset")]
        self.assertEqual(names[:3], ["sync-end", "link-stop", "ap-reset"], after)

    def assert_interrupted(self, out, err, message):
        for stream in (out, err):
            self.assertIn(message, stream.replace("\r", "").rstrip("\n").split("\n")[-1], stream)
