"""One orv2sim process and its log: the driver shared by the simulator's own tests
(tests/sim/sim_client.py) and the end-to-end harness of both builds (e2e_sim.py).

Python standard library only.
"""

import os
import re
import signal
import subprocess
import time


class SimStartError(RuntimeError):
    """orv2sim ended or did not become ready."""


class SimProcess:
    """orv2sim with its pseudo-terminal linked at `link`, its log at log_path.

    Returns from the constructor once the ready file exists. options: further command-line
    words; env: the whole environment of the process (None: this process's).
    """

    def __init__(self, sim_path, link, files_base, options=(), env=None, max_seconds=60,
                 ready_timeout=10):
        self.link = link
        self.log_path = files_base + ".log"
        self.ready_path = files_base + ".ready"
        self.stderr_path = files_base + ".stderr"
        self.argv = [sim_path, "--pty-link", link, "--log", self.log_path,
                        "--ready", self.ready_path, "--max-seconds", str(max_seconds)]
        self.argv += [str(option) for option in options]
        if not os.path.isfile(sim_path):
            raise SimStartError("no simulator %s: build the native tree first" % sim_path)
        self.returncode = None
        with open(self.stderr_path, "wb") as stderr:
            self.proc = subprocess.Popen(self.argv, stdin=subprocess.DEVNULL, stdout=stderr,
                                         stderr=stderr, env=env, start_new_session=True)
        deadline = time.monotonic() + ready_timeout
        while not os.path.exists(self.ready_path):
            if self.proc.poll() is not None:
                self.returncode = self.proc.returncode
                raise SimStartError("orv2sim ended with %d before it was ready: %s"
                                    % (self.proc.returncode, self.stderr_text()))
            if time.monotonic() > deadline:
                self.stop()
                raise SimStartError("orv2sim was not ready within %g s: %s"
                                    % (ready_timeout, self.stderr_text()))
            time.sleep(0.01)
        with open(self.ready_path) as ready:
            self.ready_lines = ready.read().split("\n")  # process id, slave device path

    def alive(self):
        return self.proc.poll() is None

    def stop(self, sig=signal.SIGTERM, timeout=10):
        """Ends it with sig, then SIGKILL if it lingers; returns the exit status."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.returncode = self.proc.returncode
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

    # --- the log: whole lines only (a line being written is left for the next call) ---------
    def log_lines(self):
        try:
            with open(self.log_path, "r", encoding="ascii", errors="replace") as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return text.split("\n")[:-1]

    def lines_starting(self, prefix):
        return [line for line in self.log_lines() if line.startswith(prefix)]

    def _payloads(self, kind):
        head = kind + " "
        return [line[len(head):] for line in self.lines_starting(head)]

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

    def wait_log(self, pattern, timeout=2.0):
        """The first log line matching the regular expression, waiting up to timeout; None
        when none came."""
        deadline = time.monotonic() + timeout
        regex = re.compile(pattern)
        while True:
            for line in self.log_lines():
                if regex.search(line):
                    return line
            if time.monotonic() > deadline:
                return None
            time.sleep(0.01)
