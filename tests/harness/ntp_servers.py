"""NTP servers on the loopback for the tests and the benchmark of the NTP client:
the scripted server orv2ntpsim (sim/ntp/) and a real chronyd from Debian, run in
the foreground with its files in a temporary folder, `-x` so that it never
touches the machine's clock, and `local stratum 8` so that it answers as
synchronised. Both are stopped when the process ends. Also the reading of
ntpprobe's output (tests/e2e/windows_programs/ntpprobe.cpp)."""

import atexit
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

# scripts/common.sh unpacks chronyd from Debian's chrony package into build/chrony
# (not installed, so it is no time service of the machine); an installed one serves too.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHRONYD_CANDIDATES = (os.path.join(ROOT, "build", "chrony", "usr", "sbin", "chronyd"),
                      "/usr/sbin/chronyd", "/sbin/chronyd")
_running = []


def _stop_all():
    for server in list(_running):
        server.stop()


atexit.register(_stop_all)


def chronyd_path():
    """The chronyd program, or None when there is none."""
    for path in CHRONYD_CANDIDATES:
        if os.access(path, os.X_OK):
            return path
    return shutil.which("chronyd")


def free_udp_port():
    """A UDP port free on 127.0.0.1 just now."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def _answers(port, timeout=10.0):
    """True once a client request on 127.0.0.1:port gets a 48-byte reply."""
    request = bytes([0x23]) + bytes(47)
    deadline = time.monotonic() + timeout
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as client:
        client.settimeout(0.2)
        while time.monotonic() < deadline:
            try:
                client.sendto(request, ("127.0.0.1", port))
                if len(client.recv(1024)) >= 48:
                    return True
            except OSError:
                time.sleep(0.1)
    return False


class _Server:
    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="orv-ntp-")
        self.process = None
        self.port = None
        self.log_path = os.path.join(self.folder, "server.log")

    def _start(self, command, ready):
        self._log = open(self.log_path, "wb")
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        _running.append(self)
        if not ready():
            log = self.log()
            self.stop()
            raise RuntimeError("%s did not start answering: %s" % (command[0], log))

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as text:
                return text.read()
        except OSError:
            return ""

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        if self in _running:
            _running.remove(self)
            self._log.close()
            shutil.rmtree(self.folder, ignore_errors=True)


class ScriptedServer(_Server):
    """orv2ntpsim on 127.0.0.1 and ::1 at a port the system picks."""

    def __init__(self, program, options=()):
        super().__init__()
        ready_path = os.path.join(self.folder, "ready")
        command = [program, "--ready", ready_path, "--max-seconds", "600"] + [str(o) for o in options]

        def ready():
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if self.process.poll() is not None:
                    return False
                try:
                    with open(ready_path) as text:
                        lines = text.read().split()
                    if len(lines) == 2:
                        self.port = int(lines[1])
                        return True
                except OSError:
                    pass
                time.sleep(0.02)
            return False

        self._start(command, ready)


class Chronyd(_Server):
    """chronyd as a server of stratum 8 on 127.0.0.1 at an unprivileged port."""

    def __init__(self, program):
        super().__init__()
        self.port = free_udp_port()
        config = os.path.join(self.folder, "chrony.conf")
        with open(config, "w") as text:
            text.write("\n".join([
                "port %d" % self.port,
                "bindaddress 127.0.0.1",
                "allow 127.0.0.1",
                "local stratum 8",
                "cmdport 0",
                "bindcmdaddress /",
                "pidfile %s" % os.path.join(self.folder, "chronyd.pid"),
                "driftfile %s" % os.path.join(self.folder, "drift"),
            ]) + "\n")
        command = [program, "-x", "-d", "-f", config]
        if os.geteuid() == 0:
            command += ["-u", "root"]  # keep access to the temporary folder
        self._start(command, lambda: _answers(self.port))


PROBE_LINE = re.compile(r"^usable=(\d) offset_ms=(\S+) delay_ms=(\S+) bound_ms=(\S+) "
                        r"replies=(\d+) exchanges=(\d+)$")


def parse_probe(stdout):
    """ntpprobe's reading as a dict (usable, offset_ms, delay_ms, bound_ms, replies,
    exchanges, why)."""
    lines = stdout.replace("\r\n", "\n").splitlines()
    if not lines:
        raise AssertionError("ntpprobe printed nothing")
    match = PROBE_LINE.match(lines[0])
    if not match:
        raise AssertionError("unexpected ntpprobe line: %r" % lines[0])
    reading = {"usable": match.group(1) == "1", "offset_ms": float(match.group(2)),
               "delay_ms": float(match.group(3)), "bound_ms": float(match.group(4)),
               "replies": int(match.group(5)), "exchanges": int(match.group(6)), "why": ""}
    if len(lines) > 1 and lines[1].startswith("why="):
        reading["why"] = lines[1][4:]
    return reading


# The checks both builds' probe tests share. A reading is within 1 ms of the
# truth; on a busy machine one way of the loopback can take longer, and then
# within the reading's bound, which covers any asymmetry.
def _assert_near(t, reading, truth_ms):
    t.assertLessEqual(abs(reading["offset_ms"] - truth_ms), max(1.0, reading["bound_ms"]), reading)


def check_chronyd_reading(t, probe):
    """chronyd serves this machine's own clock: four usable replies, offset 0."""
    server = Chronyd(chronyd_path())
    try:
        reading = probe("127.0.0.1:%d" % server.port, 1000, 100)
    finally:
        server.stop()
    t.assertTrue(reading["usable"], reading["why"])
    _assert_near(t, reading, 0.0)
    t.assertEqual(reading["exchanges"], 4)
    return reading


def _name_note(server_text):
    """What a failure of a case that names its server "localhost" needs said: the
    system resolves that name from /etc/hosts, which a root made without an
    installer (a minimal mmdebstrap root) lacks."""
    if not server_text.startswith("localhost"):
        return ""
    return ("\n(this case resolves the name localhost: the system must know it, from the "
            "127.0.0.1 and ::1 lines of /etc/hosts that an installer writes)")


def check_shift_measured(t, probe, program, server_texts):
    """The scripted server shifted both ways, reached by each of server_texts
    (formats with the server's port)."""
    for shift in (500, -250):
        server = ScriptedServer(program, ["--shift-ms", shift])
        try:
            for text in server_texts:
                with t.subTest(shift=shift, server=text % server.port):
                    reading = probe(text % server.port, 1000, 100)
                    t.assertTrue(reading["usable"], reading["why"] + _name_note(text))
                    _assert_near(t, reading, shift)
        finally:
            server.stop()


# What the client makes of a server that lies about its hold, sends datagrams
# that are not the reply, or is not there: (options, usable, exchanges, reason).
SERVER_MISDEEDS = (
    (["--claim-hold-ms", 3000], False, 4, "claiming a server hold of 3000.0 ms, longer than the round trip"),
    (["--claim-hold-ms", -40], False, 4, "(a negative hold)"),
    (["--fault", "zero-receive"], False, 4, "without a receive timestamp"),
    (["--fault", "runt"], True, 4, ""),
    (["--fault", "empty"], True, 4, ""),
)


def check_server_misdeeds(t, probe, program):
    """Each of SERVER_MISDEEDS against the scripted server, then a port where
    nothing listens: the first request is refused and the asking ends."""
    for options, usable, exchanges, why in SERVER_MISDEEDS:
        with t.subTest(options=options):
            server = ScriptedServer(program, options)
            try:
                reading = probe("127.0.0.1:%d" % server.port, 500, 100)
            finally:
                server.stop()
            t.assertEqual(reading["usable"], usable, reading)
            t.assertEqual(reading["exchanges"], exchanges, reading)
            t.assertIn(why, reading["why"])
            if usable:
                t.assertEqual(reading["replies"], exchanges, reading)
    with t.subTest(server="nothing listens"):
        port = free_udp_port()
        reading = probe("127.0.0.1:%d" % port, 500, 100)
        t.assertFalse(reading["usable"], reading)
        t.assertEqual(reading["exchanges"], 1, reading)
        t.assertEqual(reading["why"],
                      "127.0.0.1:%d refused the request: nothing answers at that port" % port)
