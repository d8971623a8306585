"""The NTP client on both builds (e2e_build.py): ntpprobe (tests/e2e/windows_programs/ntpprobe.cpp,
under Wine through Winsock) against a real chronyd and the scripted server orv2ntpsim on the
loopback. The POSIX side's name lookups (localhost, an unknown name) are checked against the
system in tests/posix/ntp_udp_posix_test.cpp."""

import unittest

import e2e_build
import ntp_servers
import sim_docs
import true_time_runs
from e2e_build import NATIVE, WINE

CHRONYD = ntp_servers.chronyd_path()
PROBE_TIMEOUT = {WINE: 120, NATIVE: 60}[e2e_build.BUILD]
# How the scripted server is named to the probe (formats with its port).
SERVER_TEXTS = {WINE: ("127.0.0.1:%d", "[::1]:%d", "localhost:%d"),
                NATIVE: ("127.0.0.1:%d", "[::1]:%d")}[e2e_build.BUILD]
# The server's fault, the probe's pacing (ms), the exchanges it makes, why it has no reading,
# and the builds that run the case.
FAULTS = [
    ("kod-deny", (200, 100), 1, "kiss-o'-death DENY", (WINE,)),
    ("kod-rate", (1000, 100), 1, "kiss-o'-death RATE", (NATIVE,)),  # stops the asking
    ("li3", (200, 100), 4, "leap indicator 3", (WINE,)),
    ("truncated", (200, 100), 4, "truncated reply (40 bytes of 48)", (WINE,)),
    ("silent", (200, 100), 4, "no reply within 200 ms", (WINE, NATIVE)),  # four bounded waits
]


def scripted(options=()):
    return ntp_servers.ScriptedServer(true_time_runs.ntpsim_path(), options)


class NtpTestCase(e2e_build.TestCase):
    def probe(self, server, *pacing):
        result = self.run_tool("ntpprobe", [server] + list(pacing), stdout_mode="pipe",
                               timeout=PROBE_TIMEOUT)
        reading = ntp_servers.parse_probe(result.stdout)
        self.assertEqual(result.exit_code, 0 if reading["usable"] else 1, result)
        return reading


@unittest.skipUnless(CHRONYD, "chronyd is missing: scripts/test.sh unpacks it from Debian's "
                              "chrony package into build/chrony (orv_unpack_chronyd) to test "
                              "against a real NTP server")
class AgainstChronyd(NtpTestCase):
    def test_the_client_reads_chronyd(self):
        reading = ntp_servers.check_chronyd_reading(self, self.probe)
        if e2e_build.BUILD == NATIVE:
            # On the same clock with no Wine between: a quick exchange, every reply usable.
            self.assertLess(reading["delay_ms"], 50.0, reading)
            self.assertEqual(reading["replies"], 4)


class AgainstTheScriptedServer(NtpTestCase):
    def test_the_shift_is_measured(self):
        ntp_servers.check_shift_measured(self, self.probe, true_time_runs.ntpsim_path(),
                                         SERVER_TEXTS)

    def test_faults_give_no_reading_and_their_reason(self):
        for fault, pacing, exchanges, why, builds in FAULTS:
            if e2e_build.BUILD not in builds:
                continue
            with self.subTest(fault=fault):
                server = scripted(["--fault", fault])
                try:
                    reading = self.probe("127.0.0.1:%d" % server.port, *pacing)
                finally:
                    server.stop()
                self.assertFalse(reading["usable"])
                self.assertEqual(reading["exchanges"], exchanges)
                self.assertIn(why, reading["why"])

    def test_a_lying_server_a_stray_datagram_and_no_server(self):
        ntp_servers.check_server_misdeeds(self, self.probe, true_time_runs.ntpsim_path())

    @e2e_build.only_on(WINE, "the POSIX side's lookup of an unknown name is in tests/posix")
    def test_an_unknown_name_is_reported(self):
        reading = self.probe("no-such-host.invalid", 1000, 100)
        self.assertFalse(reading["usable"])
        self.assertEqual(reading["exchanges"], 0)
        self.assertIn("cannot resolve no-such-host.invalid", reading["why"])


@e2e_build.only_on(NATIVE, "orv2ntpsim is a native program whichever build is under test")
class TheScriptedServerItself(e2e_build.TestCase):
    def test_help_lists_the_options_the_docs_list(self):
        result = self.run_tool("orv2ntpsim", ["--help"], stdout_mode="pipe", timeout=30)
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(sim_docs.help_options(result.stdout),
                         sim_docs.documented_options("orv2ntpsim"))

    def test_bad_options_are_named_and_refused(self):
        for args, named in ((["--fault", "nonsense"], "--fault"), (["--port", "70000"], "--port"),
                            (["--truncate-bytes", "48"], "--truncate-bytes"),
                            (["--fault", "li3@3-2"], "--fault"), (["--frobnicate", "1"], "--frobnicate")):
            with self.subTest(args=args):
                result = self.run_tool("orv2ntpsim", args, stdout_mode="pipe", timeout=30)
                self.assertEqual(result.exit_code, 2, result)
                self.assertIn(named, result.stderr)

    def test_the_log_names_each_request_and_its_fault(self):
        log = e2e_build.next_name("ntpsim", ".log")
        server = scripted(["--log", log, "--fault", "silent@1", "--fault", "truncated@2-"])
        try:
            reading = self.run_tool("ntpprobe", ["127.0.0.1:%d" % server.port, 200, 100],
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
    e2e_build.main()
