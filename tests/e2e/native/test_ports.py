"""The native programs choosing and opening their port: port= naming a device
that is missing, busy or no terminal, discovery without an access point, the
port left open to the next run after a failed one, a port without modem
lines, a device that hangs up during a run, and the modem lines and exit
statuses as the shell sees them."""

import fcntl
import glob
import os
import pwd
import struct
import threading
import time

import native_e2e
import scenarios

NOT_FOUND = "Error finding access point!\n"
PROGRAMS = ["orv2get", "orv2set", "orv2param", "orv2dump"]
TIOCGEXCL = 0x80045440  # Linux: whether the terminal is held exclusively


def exclusive(path):
    """Whether the terminal at path holds the exclusive flag (opened as root, whom it lets in)."""
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0] != 0
    finally:
        os.close(fd)


class PortTest(native_e2e.NativeTestCase):

    def check_not_found(self, result, reason):
        """Nothing opened: the reason, then the usual failure, on both streams."""
        self.assertEqual(result.exit_code, -2, result)
        self.assertEqual(result.exit_raw, 254)
        message = (reason + "\n" if reason else "") + NOT_FOUND
        self.assertTrue(result.stdout.endswith("\n" + message), result.stdout)
        self.assertTrue(result.stderr.endswith(message), result.stderr)
        if result.modem is not None:
            self.assertEqual(result.modem, [])

    def test_a_named_device_that_does_not_exist(self):
        missing = os.path.join(native_e2e.run_dir(), "no-such-tty")
        # ORV2PARAM reads its INI file before it looks for the port.
        with open(os.path.join(native_e2e.run_dir(), "ORV2PARAM.INI"), "w", newline="") as f:
            f.write(scenarios.PARAM_INI)
        for program in PROGRAMS:
            with self.subTest(program):
                result = self.run_program(program, ["port=" + missing])
                self.check_not_found(result, "%s: No such file or directory." % missing)

    def test_a_named_file_that_is_no_terminal(self):
        path = os.path.join(native_e2e.run_dir(), "plain-file")
        with open(path, "w") as f:
            f.write("not a port\n")
        result = self.run_program("orv2dump", ["port=" + path])
        self.check_not_found(result, "%s: Not a serial port." % path)

    def test_a_port_another_program_holds_is_busy_at_once(self):
        sim = self.start_sim()
        holder = os.open(sim.link, os.O_RDWR | os.O_NOCTTY)
        try:
            fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
            # A program that waited for the port would run into the time-out.
            result = self.run_program("orv2get", ["port=" + sim.link], timeout=60)
        finally:
            os.close(holder)
        self.check_not_found(result, "%s: Device or resource busy: another program holds the port."
                             % sim.link)
        sim.stop()
        self.assertEqual(sim.rx_frames(), [])

    def test_a_second_program_on_a_port_in_use_is_refused(self):
        sim = self.start_sim(["--sync-delay-ms", "100"])
        results = {}

        def first_run():
            results["first"] = native_e2e.run_program("orv2dump", ["port=" + sim.link])

        worker = threading.Thread(target=first_run)
        worker.start()
        try:
            deadline = time.monotonic() + 20
            while not sim.rx_frames() and time.monotonic() < deadline:
                time.sleep(0.05)
            second = self.run_program("orv2dump", ["port=" + sim.link])
        finally:
            worker.join(120)
        self.check_not_found(second, "%s: Device or resource busy: another program holds the port."
                             % sim.link)
        self.assertEqual(results["first"].exit_code, 0, results["first"])

    def test_discovery_without_an_access_point_opens_nothing(self):
        if glob.glob("/dev/ttyACM*") or glob.glob("/dev/serial/by-id/*"):
            self.skipTest("this machine has USB serial ports")
        result = self.run_program("orv2dump", modem_lines=True)
        self.assertEqual(result.exit_code, -2, result)
        self.assertTrue(result.stdout.endswith("\n" + NOT_FOUND), result.stdout)
        # Nothing found: what to do about it follows on standard error alone.
        self.assertEqual(result.stderr, NOT_FOUND + scenarios.NO_AP_HINT_LINUX)
        self.assertEqual(result.modem, [])

    def test_modem_lines_and_status_of_a_complete_run(self):
        sim = self.start_sim()
        result = self.run_program("orv2dump", ["port=" + sim.link], modem_lines=True)
        self.assertEqual(result.exit_raw, 0, result)
        # DTR and RTS raised at open, DTR dropped at close.
        self.assertEqual(result.modem, ["DTR 1", "RTS 1", "DTR 0"])

    def test_a_failed_run_exits_255_as_the_shell_shows_it(self):
        sim = self.start_sim(["--no-sync"])
        result = self.run_program("orv2get", ["port=" + sim.link], stdout_mode="file")
        self.assertEqual(result.exit_raw, 255, result)
        self.assertTrue(result.stdout.endswith("Communication error!\n"), result.stdout)

    def test_every_failed_run_leaves_the_port_open_to_others(self):
        """Every failing end releases the exclusive hold on the port: the simulator keeps its
        side open, so a flag left on the terminal refused every later open by an ordinary
        user (root passes it). orv2get's and the temperature offset's communication errors
        skip the access point's reset and leave the port to the process's end."""
        ini = os.path.join(native_e2e.run_dir(), "ORV2PARAM.INI")
        with open(ini, "w", newline="") as f:
            f.write(scenarios.PARAM_INI)
        cases = [("orv2get", [], ["--no-sync"], -1, "Communication error!\n"),
                 ("orv2set", ["tempoff=12"], ["--no-sync"], -1, "Communication error!\n"),
                 ("orv2set", [], ["--no-sync"], -1, "the watch did not answer.\n"),
                 ("orv2param", [], ["--no-sync"], -1, "Error communicating with the watch!\n"),
                 ("orv2dump", [], ["--no-sync"], -1, "Memory dump incomplete!\n"),
                 ("orv2dump", [], ["--ap-status", "0x07=5"], -2, scenarios.NO_LINK)]
        for program, args, sim_options, status, failure in cases:
            with self.subTest(program=program, args=args, sim=sim_options):
                sim = self.start_sim(sim_options)
                result = self.run_program(program, ["port=" + sim.link] + args, stdin="")
                self.assertEqual(result.exit_code, status, result)
                self.assertTrue(result.stdout.endswith(failure), result.stdout)
                self.assertFalse(exclusive(sim.link), "%s left the port exclusive" % program)
                sim.stop()

    def test_a_second_run_right_after_a_failed_one_opens_the_port(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run the programs as another user")
        sim = self.start_sim(["--no-sync"])
        # The port given to that user, by its own path: the link's folder may be closed to it.
        port = os.path.realpath(sim.link)
        os.chown(port, pwd.getpwnam("nobody").pw_uid, -1)
        for run in ("first", "second"):
            with self.subTest(run):
                result = self.run_program("orv2get", ["port=" + port], as_user="nobody")
                self.assertEqual(result.exit_code, -1, result)
                self.assertTrue(result.stdout.endswith("Communication error!\n"), result.stdout)
        sim.stop()
        # Each run reset the access point first: both opened the port.
        self.assertEqual(sim.rx_frames().count(bytes.fromhex("ff 01 04 00")), 2)

    def test_a_port_without_modem_lines_runs(self):
        # A pseudo-terminal refuses DTR and RTS, as some adapters do.
        sim = self.start_sim()
        result = self.run_program("orv2get", ["port=" + sim.link])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()
        self.assertEqual(sim.rx_frames()[0], bytes.fromhex("ff 01 04 00"))

    def test_a_device_that_hangs_up_ends_the_run_with_its_failure(self):
        cases = [("orv2get", "Communication error!\n"), ("orv2dump", "Memory dump incomplete!\n")]
        for program, failure in cases:
            with self.subTest(program):
                sim = self.start_sim(["--vanish-after", "30"])
                # A run that spun on the dead device would run into the time-out.
                result = self.run_program(program, ["port=" + sim.link], timeout=120)
                self.assertEqual(result.exit_code, -1, result)
                self.assertTrue(result.stdout.endswith(failure), result.stdout)
                self.assertTrue(result.stderr.endswith(failure), result.stderr)
                self.assertIsNotNone(sim.wait_log("^EVENT vanish$"))
                sim.stop()
                # The frames up to the hang-up, then nothing: the device was gone.
                self.assertEqual(len(sim.rx_frames()), 30)


if __name__ == "__main__":
    native_e2e.main()
