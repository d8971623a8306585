"""Running a program for the end-to-end tests of both builds (_run): its standard output on a
pseudo-terminal, a file, a pipe or /dev/null, its modem-line log read back, and a bounded run
time. The Wine side (tests/harness/wine_run.py) and the native side (tests/harness/native_e2e.py)
each build the command and its environment."""

import errno
import os
import pty
import select
import signal
import subprocess
import threading
import tty

import e2e_run
from e2e_run import HarnessError


class WineTimeout(AssertionError):
    """A program did not end within its time-out (the name is the Wine tests' own; the native
    runs raise it too)."""


class Result:
    def __init__(self, command, stdout_raw, stderr_raw, exit_raw, modem):
        self.command = command
        self.stdout_raw = stdout_raw
        self.stderr_raw = stderr_raw
        self.exit_raw = exit_raw
        self.exit_code = exit_raw - 256 if exit_raw >= 128 else exit_raw
        self.stdout = _text(stdout_raw)
        self.stderr = _text(stderr_raw)
        self.modem = modem
        self.crashed = "Unhandled exception" in self.stderr or "Unhandled page fault" in self.stderr

    def __repr__(self):
        return ("Result(exit_code=%d, stdout=%r, stderr=%r, modem=%r)"
                % (self.exit_code, self.stdout, self.stderr, self.modem))


def _text(raw):
    return raw.decode("latin-1").replace("\r\n", "\n")


def _read_available(fd, chunks):
    """Reads what fd has now; False at end of data (EOF, or EIO of a closed pty)."""
    while True:
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            return True
        except OSError as e:
            if e.errno == errno.EIO:
                return False
            raise
        if not data:
            return False
        chunks.append(data)


class _Reader(threading.Thread):
    """Collects a descriptor's output until its end, or until told that the
    program ended and nothing more is waiting (Wine helpers such as conhost can
    keep a copy of the descriptor open after the program has gone)."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd = fd
        self.chunks = []
        self.program_ended = threading.Event()
        os.set_blocking(fd, False)

    def run(self):
        while True:
            ended = self.program_ended.is_set()
            readable, _, _ = select.select([self.fd], [], [], 0.05)
            if readable and not _read_available(self.fd, self.chunks):
                return
            if ended and not readable:
                # After the program's exit its bytes are already queued: a
                # non-blocking read takes the last of them (the kernel pushes a
                # pseudo-terminal's pending input before it answers).
                _read_available(self.fd, self.chunks)
                return

    def finish(self, timeout=10):
        self.program_ended.set()
        self.join(timeout)
        os.close(self.fd)
        return b"".join(self.chunks)


def _feed(pipe, data):
    try:
        pipe.write(data)
    except (BrokenPipeError, OSError):
        pass
    finally:
        try:
            pipe.close()
        except OSError:
            pass


def _run(command, env, stdin, stdout_mode, cwd, timeout, modem_log, timeout_error,
         name_file=None):
    """Runs command with its standard output as stdout_mode says; returns a Result.

    name_file(stem, suffix) names a run file (the Wine run folder by default)."""
    stdout_file = None
    stdout_reader = None
    close_after_start = []
    if stdout_mode == "pty":
        master, slave = pty.openpty()
        tty.setraw(slave)  # no CRLF translation: the program's exact bytes
        stdout_target = slave
        close_after_start.append(slave)
        stdout_reader = _Reader(master)
    elif stdout_mode == "file":
        stdout_file = (name_file or e2e_run.next_name)("stdout", ".txt")
        stdout_target = open(stdout_file, "wb")
        close_after_start.append(stdout_target)
    elif stdout_mode == "pipe":
        read_end, write_end = os.pipe()
        stdout_target = write_end
        close_after_start.append(write_end)
        stdout_reader = _Reader(read_end)
    elif stdout_mode == "null":
        stdout_target = subprocess.DEVNULL
    else:
        raise ValueError("stdout_mode must be 'pty', 'file', 'pipe' or 'null'")
    err_read, err_write = os.pipe()
    close_after_start.append(err_write)
    stderr_reader = _Reader(err_read)

    try:
        proc = subprocess.Popen(command, stdin=subprocess.PIPE if stdin is not None else
                                subprocess.DEVNULL, stdout=stdout_target, stderr=err_write,
                                env=env, cwd=cwd, start_new_session=True)
    finally:
        for item in close_after_start:
            item.close() if hasattr(item, "close") else os.close(item)
    if stdout_reader:
        stdout_reader.start()
    stderr_reader.start()
    if stdin is not None:
        threading.Thread(target=_feed, args=(proc.stdin, stdin.encode("latin-1")),
                         daemon=True).start()
    timed_out = False
    try:
        proc.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=30)
    stdout_raw = stdout_reader.finish() if stdout_reader else b""
    stderr_raw = stderr_reader.finish()
    if stdout_file:
        with open(stdout_file, "rb") as f:
            stdout_raw = f.read()
    try:
        with open(modem_log) as f:
            modem = f.read().splitlines()
    except FileNotFoundError:
        modem = []
    if timed_out:
        raise timeout_error("%s did not end within %d s; stdout %r; stderr %r"
                            % (" ".join(command[1:]), timeout, _text(stdout_raw),
                               _text(stderr_raw)))
    if proc.returncode < 0:
        raise HarnessError("%s was killed by signal %d" % (" ".join(command), -proc.returncode))
    return Result(command, stdout_raw, stderr_raw, proc.returncode, modem)

