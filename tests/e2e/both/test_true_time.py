"""ntp= on both builds (e2e_build.py): the simulator and a scripted NTP server (orv2ntpsim) on
loopback, reached under Wine through Winsock; the checks are in tests/harness/true_time_runs.py."""

import e2e_build
import true_time_runs
from e2e_build import PORT


class TrueTimeTest(e2e_build.TestCase):

    def start_server(self, options=()):
        server = true_time_runs.NtpServer(options)
        self.addCleanup(server.stop)
        return server

    def test_a_shifted_server_gives_the_watch_against_utc(self):
        for watch_ms, shift_ms in ((250, 120.0), (-1500, -37.5)):
            with self.subTest(watch_ms=watch_ms, shift_ms=shift_ms):
                server = self.start_server(["--shift-ms", shift_ms])
                sim = self.start_sim(["--offset-ms", watch_ms])
                result = self.run_tool("orv2get", [PORT, "ntp=" + server.address], sim)
                sim.stop()
                true_time_runs.check_watch_against_utc(self, result, sim, server, shift_ms)

    def test_a_server_fault_leaves_the_reading_standing_with_a_note(self):
        server = self.start_server(["--fault", "kod-deny"])
        sim = self.start_sim(["--offset-ms", "250"])
        result = self.run_tool("orv2get", ["NTP=" + server.address, PORT], sim)
        sim.stop()
        true_time_runs.check_reading_stands_with_a_note(self, result, server.address)
        # A kiss-o'-death stops the asking.
        self.assertEqual(len(server.requests()), 1)

    def test_the_setter_sends_no_time_when_the_server_claims_a_hold_longer_than_the_round_trip(self):
        # Answered at once, stamped as if held 3 s: taken, it set the watch 1.5 s off.
        server = self.start_server(["--claim-hold-ms", 3000])
        sim = self.start_sim(["--offset-ms", "-3000"])
        result = self.run_tool("orv2set", [PORT, "ntp=" + server.address], sim)
        true_time_runs.check_setter_sent_nothing(self, result, sim, server.address, -8)
        self.assertIn("longer than the round trip", result.stdout.splitlines()[-1])

    def test_the_setter_without_a_server_sends_no_time(self):
        address = true_time_runs.silent_address()
        sim = self.start_sim(["--offset-ms", "-3000"])
        result = self.run_tool("orv2set", [PORT, "ntp=" + address], sim)
        true_time_runs.check_setter_sent_nothing(self, result, sim, address, -8)

    @e2e_build.only_on(e2e_build.NATIVE, "the 10 ms aim is checked where no Wine sits between "
                                         "the setter and the port")
    def test_the_setter_sets_true_time(self):
        server = self.start_server(["--shift-ms", "400"])
        sim = self.start_sim(["--offset-ms", "-3000"])
        result = self.run_tool("orv2set", [PORT, "ntp=" + server.address], sim)
        sim.stop()
        self.assertEqual(result.exit_code, 0, result)
        # The watch ends 25 ms ahead of the server's time, not the PC's.
        final = sim.truth_final()
        self.assertLessEqual(abs(final - (25 + 400)), 10.0, (final, result.stdout))
        self.assertRegex(result.stdout, r"\nwatch minus UTC = \+\d+\.\d ms \(within \d+\.\d ms\), "
                                        r"aimed at \+25 ms\.\n")


if __name__ == "__main__":
    e2e_build.main()
