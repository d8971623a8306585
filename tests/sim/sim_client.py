"""A small client for orv2sim: starts it, talks to its port like the PC does, reads its log.

Used by the simulator's own tests; the process and its log are sim_process.SimProcess, which
the end-to-end harness uses too.
"""

import os
import select
import signal
import tempfile
import termios
import time
import tty

from sim_process import SimProcess

# Reply data lengths of the access point's command table.
REPLY_LENGTH = {0x00: 1, 0x01: 1, 0x02: 0, 0x03: 4, 0x04: 4, 0x05: 1, 0x06: 0, 0x07: 0,
                0x08: 4, 0x09: 0, 0x30: 0, 0x31: 0, 0x32: 1, 0x33: 19, 0x40: 0, 0x41: 1,
                0x46: 0, 0x47: 0, 0x48: 1}
# Payload length of each command (0x47 takes 0 to 28).
PAYLOAD_LENGTH = {0x00: 1, 0x01: 1, 0x02: 0, 0x03: 4, 0x04: 4, 0x05: 1, 0x06: 0, 0x07: 0,
                  0x08: 4, 0x09: 0, 0x30: 0, 0x31: 19, 0x32: 0, 0x33: 0, 0x40: 0, 0x41: 1,
                  0x46: 0, 0x47: 0, 0x48: 1}
TAGS = [0x5A, 0xA5, 0xC5, 0x5C, 0x6A]

SIM_PATH = os.environ.get("ORV2SIM", "")


def frame(code, payload=b""):
    payload = bytes(payload)
    return bytes([0xFF, code, len(payload) + 3]) + payload


def packet(code, fields=None):
    """A 19-byte sync request: code in byte 0, {position: byte} fields, the rest zero."""
    data = bytearray(19)
    data[0] = code
    for position, value in (fields or {}).items():
        data[position] = value & 0xFF
    return bytes(data)


def hexline(data):
    return " ".join("%02x" % b for b in data)


class Sim(SimProcess):
    """One simulator process with its port opened raw, as a PC program would."""

    def __init__(self, *args, env=None, link=None):
        self.dir = tempfile.TemporaryDirectory(prefix="orv2sim-test-")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.fd = None
        try:
            super().__init__(SIM_PATH, link or os.path.join(self.dir.name, "com5"),
                             os.path.join(self.dir.name, "sim"), args, env=full_env)
        except BaseException:
            self.dir.cleanup()
            raise
        self.open_port()

    # --- the port -------------------------------------------------------------------------
    def open_port(self):
        self.fd = os.open(self.link, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd)
        termios.tcflush(self.fd, termios.TCIOFLUSH)

    def close_port(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def write(self, data):
        os.write(self.fd, bytes(data))

    def read(self, count, timeout=2.0):
        """Up to count bytes, waiting at most timeout seconds for them."""
        data = b""
        deadline = time.monotonic() + timeout
        while len(data) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.fd], [], [], left)[0]:
                break
            chunk = os.read(self.fd, count - len(data))
            if not chunk:
                break
            data += chunk
        return data

    def drain(self, quiet=0.05):
        """Whatever arrives until the port stays quiet for `quiet` seconds."""
        data = b""
        while select.select([self.fd], [], [], quiet)[0]:
            chunk = os.read(self.fd, 4096)
            if not chunk:
                break
            data += chunk
        return data

    def command(self, code, payload=None, timeout=2.0):
        """Sends one command frame and reads the table's reply length."""
        if payload is None:
            payload = bytes(PAYLOAD_LENGTH[code])
        self.write(frame(code, payload))
        return self.read(3 + REPLY_LENGTH[code], timeout)

    # --- sync mode --------------------------------------------------------------------------
    def start_link(self):
        assert self.command(0x01) == bytes([0xFF, 6, 4, 0])
        assert self.command(0x07) == bytes([0xFF, 6, 3])

    def send(self, request):
        assert self.command(0x31, request) == bytes([0xFF, 6, 3])

    def poll_reply(self, timeout=1.0):
        """The next watch reply, or None when none comes within timeout."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            status = self.command(0x32)
            if len(status) == 4 and status[1] == 6 and status[3] == 1:
                reply = self.command(0x33)
                assert len(reply) == 22 and reply[1] == 6, reply
                return reply[3:]
            time.sleep(0.002)
        return None

    def exchange(self, request, timeout=1.0):
        self.send(request)
        return self.poll_reply(timeout)

    def replies(self, quiet=0.3):
        """Every reply that arrives until none has come for `quiet` seconds."""
        found = []
        while True:
            reply = self.poll_reply(quiet)
            if reply is None:
                return found
            found.append(reply)

    # --- the log --------------------------------------------------------------------------
    def log(self):
        return self.log_lines()

    # --- the end --------------------------------------------------------------------------
    def stop(self, sig=signal.SIGTERM):
        self.close_port()
        return super().stop(sig)

    def cleanup(self):
        self.stop()
        self.dir.cleanup()
