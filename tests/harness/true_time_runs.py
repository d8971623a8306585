"""ntp= end to end, the checks both builds share: a scripted NTP server
(orv2ntpsim) on loopback beside the simulated watch, ORV2GET's lines against
UTC, a failed server that leaves the reading standing, and ORV2SET that sends
no time without a usable reply."""

import os
import re
import socket
import statistics
import subprocess
import time

import e2e_run

# The watch against UTC: the simulator's truth minus the server's shift.
UTC_TOLERANCE_MS = 1.0

PC_LINE = re.compile(r"^PC clock = ([-+]\d+\.\d) ms from (\S+) \(within (\d+\.\d) ms; "
                     r"(\d) of (\d) replies usable\)$", re.M)
WATCH_LINE = re.compile(r"^watch minus UTC = ([-+]\d+\.\d) ms \(within (\d+\.\d) ms\)", re.M)
NOTE = re.compile(r"No figure against UTC: .*(127\.0\.0\.1:\d+).*\.\n\Z")


def ntpsim_path():
    return os.path.join(e2e_run.native_build_dir(), "orv2ntpsim")


class NtpServer:
    """One orv2ntpsim on 127.0.0.1 at a port the system picks."""

    def __init__(self, options=()):
        base = e2e_run.next_name("ntpsim", "")
        self.ready = base + ".ready"
        self.log = base + ".log"
        command = [ntpsim_path(), "--bind", "127.0.0.1", "--ready", self.ready, "--log", self.log,
                   "--max-seconds", "300"] + [str(o) for o in options]
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, start_new_session=True)
        deadline = time.monotonic() + 15
        while not os.path.exists(self.ready):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise e2e_run.HarnessError("orv2ntpsim was not ready: %r"
                                           % self.proc.stderr.read())
            time.sleep(0.01)
        with open(self.ready) as f:
            self.port = int(f.read().split()[1])
        self.address = "127.0.0.1:%d" % self.port

    def requests(self):
        with open(self.log) as f:
            return [line for line in f if line.startswith("REQUEST ")]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()


def silent_address():
    """A loopback UDP port where nothing listens (the system refuses requests there)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return "127.0.0.1:%d" % s.getsockname()[1]


def check_watch_against_utc(t, result, sim, server, shift_ms):
    """The reading as without ntp=, then the PC against the server and the
    watch against UTC equal to the simulator's truth minus the shift, each
    within 1 ms."""
    t.assertEqual(result.exit_code, 0, result)
    pc = PC_LINE.search(result.stdout)
    t.assertIsNotNone(pc, result.stdout)
    t.assertEqual(pc.group(2), server.address)
    t.assertLessEqual(abs(float(pc.group(1)) + shift_ms), UTC_TOLERANCE_MS, result.stdout)
    t.assertGreaterEqual(int(pc.group(4)), 1)
    watch = WATCH_LINE.search(result.stdout)
    t.assertIsNotNone(watch, result.stdout)
    # The two lines come last, after the information lines.
    t.assertTrue(result.stdout.rstrip("\n").endswith(watch.group(0)), result.stdout)
    t.assertLess(result.stdout.index("info "), pc.start())
    truth = statistics.mean(sim.truth())
    t.assertLessEqual(abs(float(watch.group(1)) - (truth - shift_ms)), UTC_TOLERANCE_MS,
                      (watch.group(0), truth, shift_ms))
    t.assertLessEqual(len(server.requests()), 4)


def check_reading_stands_with_a_note(t, result, server_address):
    t.assertEqual(result.exit_code, 0, result)
    t.assertIn("average diff = ", result.stdout)
    t.assertNotIn("UTC =", result.stdout)
    note = NOTE.search(result.stderr)
    t.assertIsNotNone(note, result.stderr)
    t.assertEqual(note.group(1), server_address)


def check_setter_sent_nothing(t, result, sim, server_address, status):
    """No usable reply: no time write reached the watch, the status and the
    message last on both streams."""
    t.assertEqual(result.exit_code, status, result)
    message = "The watch's clock was not set: ntp= asks for true time, and there is none: "
    for stream in (result.stdout, result.stderr):
        last = stream.splitlines()[-1]
        t.assertTrue(last.startswith(message), stream)
        t.assertIn(server_address, last)
    sim.stop()
    t.assertNotIn(0x50, [request[0] for request in sim.watch_rx()])
