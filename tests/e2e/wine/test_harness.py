"""The harness's Wine session itself: prefix, device registration, the simulator on a
COM port with modem lines, standard streams and exit statuses, checked with
wine_session_probe.exe (tests/e2e/windows_programs/, no product code) and the real programs."""

import wine_e2e
import wine_session

PROBE = "wine_session_probe.exe"
DESC = wine_e2e.DEVICE_DESC


class DeviceRegistrationTest(wine_e2e.WineTestCase):
    def ports(self):
        result = self.run_exe(PROBE, ["ports"])
        self.assertEqual(result.exit_code, 0, result)
        return result.stdout.splitlines()

    def test_default_device_is_listed(self):
        self.assertEqual(self.ports(), ["COM5|" + DESC])

    def test_devices_enumerate_in_registration_order(self):
        wine_e2e.register_device("COM7", DESC)
        wine_e2e.register_device("com12", "Another serial port")
        self.assertEqual(self.ports(), ["COM5|" + DESC, "COM7|" + DESC,
                                        "com12|Another serial port"])

    def test_unregistered_devices_disappear(self):
        second = wine_e2e.register_device("COM6", DESC)
        wine_e2e.unregister_device("ORV0001")
        self.assertEqual(self.ports(), ["COM6|" + DESC])
        wine_e2e.unregister_device(second)
        self.assertEqual(self.ports(), [])

    def test_a_wine_helper_that_fails_says_what_wine_answered(self):
        # As a registry import that Wine cannot start would.
        with self.assertRaises(wine_e2e.HarnessError) as raised:
            wine_session.run_quiet(["wine", "no-such-program.exe"], wine_session.setup_log(),
                                   timeout=120)
        self.assertIn("failed with 1", str(raised.exception))
        self.assertIn("File not found", str(raised.exception))

    def test_values_may_be_left_out(self):
        wine_e2e.unregister_device()
        wine_e2e.register_device(None, DESC)
        wine_e2e.register_device("COM8", None)
        self.assertEqual(self.ports(), ["|" + DESC, "COM8|"])

    def test_reset_restores_the_default_device(self):
        wine_e2e.unregister_device()
        wine_e2e.register_device("COM9", "Another serial port")
        wine_e2e.reset_devices()
        self.assertEqual(self.ports(), ["COM5|" + DESC])


class SerialPortTest(wine_e2e.WineTestCase):
    def test_reset_reaches_the_simulator_with_modem_lines(self):
        sim = self.start_sim()
        result = self.run_exe(PROBE, ["reset", "5"])
        self.assertEqual((result.exit_code, result.stdout),
                         (0, "reply ff 06 04 00 dtr 1 1\n"), result)
        self.assertEqual(sim.rx_frames(), [bytes.fromhex("ff 01 04 00")])
        self.assertEqual(sim.tx_frames(), [bytes.fromhex("ff 06 04 00")])
        self.assertEqual(result.modem, ["DTR 1", "DTR 0"])

    def test_simulator_on_another_port(self):
        sim = self.start_sim(["--ap-status", "0x01=5"], port=7)
        wine_e2e.reset_devices(port=7)
        result = self.run_exe(PROBE, ["reset", "7"])
        self.assertEqual(result.stdout, "reply ff 05 04 00 dtr 1 1\n", result)
        self.assertEqual(sim.rx_frames(), [bytes.fromhex("ff 01 04 00")])

    def test_scenario_file(self):
        sim = self.start_sim(scenario="# refused resets\nap-status=0x01=7\n")
        result = self.run_exe(PROBE, ["reset", "5"])
        self.assertEqual(result.stdout, "reply ff 07 04 00 dtr 1 1\n", result)
        self.assertEqual(sim.stop(), 0)
        self.assertIsNotNone(sim.truth_final())

    def test_no_simulator_no_port(self):
        result = self.run_exe(PROBE, ["reset", "5"])
        self.assertEqual((result.exit_code, result.stdout), (3, "open failed 2\n"), result)
        self.assertEqual(result.modem, [])


class StreamsAndStatusTest(wine_e2e.WineTestCase):
    def test_standard_output_modes(self):
        # GetFileType: 1 disk, 2 character device, 3 pipe.
        for mode, file_type in (("pty", 2), ("null", 2), ("file", 1), ("pipe", 3)):
            with self.subTest(mode=mode):
                result = self.run_exe(PROBE, ["stdout"], stdout_mode=mode)
                expected = "" if mode == "null" else "type %d\n" % file_type
                self.assertEqual(result.stdout, expected, result)

    def test_pty_output_is_exact(self):
        result = self.run_exe(PROBE, ["stdout"])
        self.assertEqual(result.stdout_raw, b"type 2\r\n")

    def test_standard_input_lines(self):
        for mode in ("pty", "pipe", "file"):
            with self.subTest(mode=mode):
                result = self.run_exe(PROBE, ["echo"], stdin="y\r\nn\nlast", stdout_mode=mode)
                self.assertEqual((result.stdout, result.stderr), ("y\nn\nlast", "done\n"))

    def test_no_standard_input(self):
        result = self.run_exe(PROBE, ["echo"])
        self.assertEqual((result.stdout, result.stderr), ("", "done\n"))

    def test_exit_statuses_keep_their_sign(self):
        for status, raw in ((0, 0), (1, 1), (-1, 255), (-2, 254), (-3, 253), (-100, 156)):
            with self.subTest(status=status):
                result = self.run_exe(PROBE, ["exit", str(status)])
                self.assertEqual((result.exit_code, result.exit_raw), (status, raw))

    def test_crash_is_reported_not_hidden(self):
        result = self.run_exe(PROBE, ["crash"], allow_crash=True)
        self.assertTrue(result.crashed, result)
        self.assertEqual(result.exit_code, 5)


class ProgramTest(wine_e2e.WineTestCase):
    def test_program_finds_the_simulated_access_point(self):
        # Through the program's own discovery: the registered device's port is
        # opened and the access point reset first. (The dump's own tests check
        # what it prints.)
        sim = self.start_sim()
        result = self.run_exe("ORV2DUMP.exe")
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(sim.rx_frames()[0], bytes.fromhex("ff 01 04 00"))
        self.assertEqual(result.modem[0], "DTR 1")


if __name__ == "__main__":
    wine_e2e.main()
