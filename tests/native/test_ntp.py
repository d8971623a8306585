"""The native NTP client (ntpprobe, from tests/win/ntpprobe.cpp) against a real
chronyd and against the scripted server orv2ntpsim on the loopback: the PC's
offset it measures, and a kiss-o'-death that stops the asking."""

import unittest

import native_harness
import ntp_servers
import sim_docs

CHRONYD = ntp_servers.chronyd_path()


def scripted(options=()):
    return ntp_servers.ScriptedServer(native_harness.program_path("orv2ntpsim"), options)


class NativeNtpTestCase(native_harness.NativeTestCase):
    def probe(self, server, *pacing):
        result = self.run_program("ntpprobe", [server] + list(pacing), stdout_mode="pipe", timeout=60)
        reading = ntp_servers.parse_probe(result.stdout)
        self.assertEqual(result.exit_code, 0 if reading["usable"] else 1, result)
        return reading


@unittest.skipUnless(CHRONYD, "chronyd is missing: scripts/test.sh unpacks it from Debian's "
                              "chrony package into build/chrony (orv_unpack_chronyd) to test "
                              "against a real NTP server")
class AgainstChronyd(NativeNtpTestCase):
    def test_the_client_reads_chronyd_on_the_same_clock(self):
        reading = ntp_servers.check_chronyd_reading(self, self.probe)
        self.assertLess(reading["delay_ms"], 50.0, reading)
        self.assertEqual(reading["replies"], 4)


class AgainstTheScriptedServer(NativeNtpTestCase):
    def test_the_shift_is_measured_over_ipv4_and_ipv6(self):
        ntp_servers.check_shift_measured(self, self.probe, native_harness.program_path("orv2ntpsim"),
                                         ("127.0.0.1:%d", "[::1]:%d"))

    def test_a_kiss_of_death_rate_stops_the_asking(self):
        server = scripted(["--fault", "kod-rate"])
        try:
            reading = self.probe("127.0.0.1:%d" % server.port, 1000, 100)
        finally:
            server.stop()
        self.assertFalse(reading["usable"])
        self.assertEqual(reading["exchanges"], 1)
        self.assertIn("kiss-o'-death RATE", reading["why"])

    def test_a_lying_server_a_stray_datagram_and_no_server(self):
        ntp_servers.check_server_misdeeds(self, self.probe, native_harness.program_path("orv2ntpsim"))

    def test_a_silent_server_costs_four_bounded_waits(self):
        server = scripted(["--fault", "silent"])
        try:
            reading = self.probe("127.0.0.1:%d" % server.port, 200, 100)
        finally:
            server.stop()
        self.assertFalse(reading["usable"])
        self.assertEqual(reading["exchanges"], 4)
        self.assertIn("no reply within 200 ms", reading["why"])


class TheScriptedServerItself(native_harness.NativeTestCase):
    def test_help_lists_the_options_the_docs_list(self):
        result = self.run_program("orv2ntpsim", ["--help"], stdout_mode="pipe", timeout=30)
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(sim_docs.help_options(result.stdout),
                         sim_docs.documented_options("orv2ntpsim"))

    def test_bad_options_are_named_and_refused(self):
        for args, named in ((["--fault", "nonsense"], "--fault"), (["--port", "70000"], "--port"),
                            (["--truncate-bytes", "48"], "--truncate-bytes"),
                            (["--fault", "li3@3-2"], "--fault"), (["--frobnicate", "1"], "--frobnicate")):
            with self.subTest(args=args):
                result = self.run_program("orv2ntpsim", args, stdout_mode="pipe", timeout=30)
                self.assertEqual(result.exit_code, 2, result)
                self.assertIn(named, result.stderr)

    def test_the_log_names_each_request_and_its_fault(self):
        log = native_harness.next_name("ntpsim", ".log")
        server = scripted(["--log", log, "--fault", "silent@1", "--fault", "truncated@2-"])
        try:
            reading = self.run_program("ntpprobe", ["127.0.0.1:%d" % server.port, 200, 100],
                                       stdout_mode="pipe", timeout=60)
        finally:
            server.stop()
        self.assertEqual(reading.exit_code, 1, reading)
        with open(log) as text:
            lines = text.read().splitlines()
        self.assertEqual([line.split()[:2] + line.split()[4:6] + line.split()[-2:] for line in lines[:4]],
                         [["REQUEST", "1", "fault", "silent", "reply-bytes", "0"],
                          ["REQUEST", "2", "fault", "truncated", "reply-bytes", "40"],
                          ["REQUEST", "3", "fault", "truncated", "reply-bytes", "40"],
                          ["REQUEST", "4", "fault", "truncated", "reply-bytes", "40"]])
        self.assertEqual(lines[-1], "EXIT requests 4")


if __name__ == "__main__":
    native_harness.main()
