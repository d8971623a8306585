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


@unittest.skipUnless(CHRONYD, "chronyd is missing: install the Debian package chrony "
                              "(scripts/common.sh lists it) to test against a real NTP server")
class AgainstChronyd(WineNtpTestCase):
    def test_the_client_reads_chronyd_through_winsock(self):
        server = ntp_servers.Chronyd(CHRONYD)
        try:
            reading = self.probe("127.0.0.1:%d" % server.port, 1000, 100)
        finally:
            server.stop()
        self.assertTrue(reading["usable"], reading["why"])
        # chronyd serves this machine's own clock: 0 within 1 ms, or within the bound
        # when a busy machine made one way of the loopback longer.
        self.assertLessEqual(abs(reading["offset_ms"]), max(1.0, reading["bound_ms"]), reading)
        self.assertEqual(reading["exchanges"], 4)


class AgainstTheScriptedServer(WineNtpTestCase):
    def test_the_shift_is_measured_over_ipv4_ipv6_and_a_name(self):
        for shift in (500, -250):
            server = scripted(["--shift-ms", shift])
            try:
                for text in ("127.0.0.1:%d" % server.port, "[::1]:%d" % server.port,
                             "localhost:%d" % server.port):
                    with self.subTest(shift=shift, server=text):
                        reading = self.probe(text, 1000, 100)
                        self.assertTrue(reading["usable"], reading["why"])
                        # Within 1 ms; on a busy machine one way of the loopback can take
                        # longer, and then within the bound, which covers any asymmetry.
                        self.assertLessEqual(abs(reading["offset_ms"] - shift),
                                             max(1.0, reading["bound_ms"]), reading)
            finally:
                server.stop()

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

    def test_an_unknown_name_is_reported(self):
        reading = self.probe("no-such-host.invalid", 1000, 100)
        self.assertFalse(reading["usable"])
        self.assertEqual(reading["exchanges"], 0)
        self.assertIn("cannot resolve no-such-host.invalid", reading["why"])


if __name__ == "__main__":
    harness.main()
