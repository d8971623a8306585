"""The NTP client of the Windows build under Wine, through Winsock (ntpprobe.exe,
tests/win/ntpprobe.cpp), against a real chronyd and the scripted server
orv2ntpsim on the loopback."""

import os
import unittest

import harness
import ntp_servers

CHRONYD = ntp_servers.chronyd_path()


def scripted(options=()):
    program = os.path.join(harness.native_build_dir(), "orv2ntpsim")
    return ntp_servers.ScriptedServer(program, options)


class WineNtpTestCase(harness.WineTestCase):
    def probe(self, server, *pacing):
        result = self.run_exe("ntpprobe.exe", [server] + list(pacing), stdout_mode="pipe",
                              timeout=120)
        reading = ntp_servers.parse_probe(result.stdout)
        self.assertEqual(result.exit_code, 0 if reading["usable"] else 1, result)
        return reading


@unittest.skipUnless(CHRONYD, "chronyd is missing: scripts/test.sh unpacks it from Debian's "
                              "chrony package into build/chrony (orv_unpack_chronyd) to test "
                              "against a real NTP server")
class AgainstChronyd(WineNtpTestCase):
    def test_the_client_reads_chronyd_through_winsock(self):
        ntp_servers.check_chronyd_reading(self, self.probe)


class AgainstTheScriptedServer(WineNtpTestCase):
    def test_the_shift_is_measured_over_ipv4_ipv6_and_a_name(self):
        program = os.path.join(harness.native_build_dir(), "orv2ntpsim")
        ntp_servers.check_shift_measured(self, self.probe, program,
                                         ("127.0.0.1:%d", "[::1]:%d", "localhost:%d"))

    def test_faults_give_no_reading_and_their_reason(self):
        cases = [("kod-deny", 1, "kiss-o'-death DENY"), ("li3", 4, "leap indicator 3"),
                 ("truncated", 4, "truncated reply (40 bytes of 48)"),
                 ("silent", 4, "no reply within 200 ms")]
        for fault, exchanges, why in cases:
            with self.subTest(fault=fault):
                server = scripted(["--fault", fault])
                try:
                    reading = self.probe("127.0.0.1:%d" % server.port, 200, 100)
                finally:
                    server.stop()
                self.assertFalse(reading["usable"])
                self.assertEqual(reading["exchanges"], exchanges)
                self.assertIn(why, reading["why"])

    def test_a_lying_server_a_stray_datagram_and_no_server(self):
        program = os.path.join(harness.native_build_dir(), "orv2ntpsim")
        ntp_servers.check_server_misdeeds(self, self.probe, program)

    def test_an_unknown_name_is_reported(self):
        reading = self.probe("no-such-host.invalid", 1000, 100)
        self.assertFalse(reading["usable"])
        self.assertEqual(reading["exchanges"], 0)
        self.assertIn("cannot resolve no-such-host.invalid", reading["why"])


if __name__ == "__main__":
    harness.main()
