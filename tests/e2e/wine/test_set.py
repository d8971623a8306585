"""ORV2SET.exe under Wine against the simulated access point and watch."""

import datetime
import re
import zoneinfo

import wine_e2e
import scenarios

BANNER_PREFIX = "ORV2SET / TAMB8SET (time/TZ/DST setter) built "
REMINDER = "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n"
WAIT = "Simplicity protocol started - now start watch in sync mode and wait about 45s.\n"
TEMPOFF_WAIT = "Simplicity protocol started - now start watch in sync mode\n"
AVERAGE_LINE = re.compile(r"average diff = (-?\d+) ms\.   std\. dev\. = ([ \d.]{4,}) ms\.   "
                          r"average delay = (-?\d+) ms\.$")

# With symmetric radio delays the second set leaves the watch ahead by the
# fixed 25 ms allowance, and the third pass reports that. Timing on a shared
# machine is noisy (the benchmark measures the residual error); the faults
# these tests look for are far larger: a clamped instead of carried
# correction is 100 ms or more, a zone mistake 30 minutes.
ALLOWANCE_MS = 25.0
TOLERANCE_MS = 10.0

END_SYNC = bytes([0xFF, 0x31, 22, 0x07]) + bytes(18)


def passes_stderr(ending):
    return "." * 12 + "0\n" + ending


def clean_stderr(zone_notes):
    return (REMINDER + WAIT + "3\r" + passes_stderr("1\nsecond step\n")
            + passes_stderr("1\nthird step\n") + passes_stderr("") + zone_notes + "\nDONE!\n")


def dst_in_force(zone):
    """1 when daylight time is in force in the zone now, else 0 (what Windows answers)."""
    return 1 if datetime.datetime.now(zoneinfo.ZoneInfo(zone)).dst() else 0


def zone_request(offset, row, dst_code, mask):
    return bytes([0x52, offset & 0xFF, row & 0xFF, dst_code & 0xFF]) + bytes(13) + bytes(
        [mask, 0xC5])


class SetterTest(wine_e2e.WineTestCase):

    def check_passes(self, result, counted, failure=None):
        """The stdout of the passes, each with its counted samples: a diff line
        per counted sample, the UTC time and the average; then the failure
        message, when the run failed."""
        lines = result.stdout.split("\n")
        self.assertTrue(lines[0].startswith(BANNER_PREFIX), result.stdout)
        figures = []
        at = 1
        for samples in counted:
            for number in range(2, 2 + samples):
                self.assertTrue(lines[at].startswith("diff %02d = " % number), result.stdout)
                at += 1
            self.assertTrue(lines[at].startswith("UTC time = "), result.stdout)
            match = AVERAGE_LINE.match(lines[at + 1])
            self.assertIsNotNone(match, lines[at + 1])
            figures.append((int(match.group(1)), float(match.group(2)), int(match.group(3))))
            at += 2
        self.assertEqual(lines[at:], ([failure] if failure else []) + [""], result.stdout)
        return figures

    def check_time_writes(self, sim, sets):
        # A write that went out slow is sent again: one to three writes a set.
        writes = [r for r in sim.watch_rx() if r[0] == 0x50]
        self.assertTrue(sets <= len(writes) <= 3 * sets, len(writes))
        for write in writes:
            # Time and date only: no temperature offset, mask 0x18, tag 90.
            self.assertEqual(write[1:8], bytes(7), write.hex(" "))
            self.assertEqual(write[17:], bytes([0x18, 0x5A]), write.hex(" "))
            self.assertLess(write[8] | write[9] << 8, 32768)
        clock_sets = [e for e in sim.events() if e.startswith("clock-set ")]
        self.assertEqual(len(clock_sets), len(writes), sim.events())

    def run_clean(self, zone, sim_options, zone_notes, expected_zone_request):
        env = {"TZ": zone}
        sim = self.start_sim(sim_options, env=env)
        result = self.run_exe("ORV2SET.exe", env=env)
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.stderr, clean_stderr(zone_notes))
        figures = self.check_passes(result, [10, 10, 10])
        zone_codes = [0x52] if expected_zone_request else []
        scenarios.check_setter_runs(self, [r[0] for r in sim.watch_rx()],
                                    [0x43] + [0x02, 0x42, 0x50] * 2 + [0x02, 0x42] + zone_codes
                                    + [0x07])
        self.check_time_writes(sim, 2)
        if expected_zone_request:
            self.assertEqual([r for r in sim.watch_rx() if r[0] == 0x52], [expected_zone_request])
        sim.stop()
        truth = sim.truth_final()
        self.assertLessEqual(abs(truth - ALLOWANCE_MS), TOLERANCE_MS, (truth, figures))
        self.assertLessEqual(abs(figures[2][0] - ALLOWANCE_MS), TOLERANCE_MS, figures)
        return sim, result

    def test_los_angeles_type1_watch_gets_row_3(self):
        dst = dst_in_force("America/Los_Angeles")
        sim, _ = self.run_clean("America/Los_Angeles", ["--offset-ms", "-5000"],
                                "DST%dTZ_NDX3" % dst, zone_request(0, 3, dst - 2, 0xC0))
        self.assertIn("zone offset=0 row=3 dst=%d mask=0xc0" % (dst - 2), sim.events())

    def test_los_angeles_type2_watch_gets_row_4_without_dst_bit(self):
        dst = dst_in_force("America/Los_Angeles")
        sim, _ = self.run_clean("America/Los_Angeles",
                                ["--table-type", "2", "--offset-ms", "700"],
                                "TZ_NDX4", zone_request(0, 4, dst - 2, 0x40))
        self.assertIn("zone offset=0 row=4 dst=%d mask=0x40" % (dst - 2), sim.events())

    def test_kolkata_watch_an_hour_off_is_set_right(self):
        # 59 min 59.9 s ahead: the first pass sees -100 ms within the hour,
        # and the first set puts the hour right as well.
        sim, result = self.run_clean("Asia/Kolkata", ["--offset-ms", "3599900"], "DST0TZ_NDX19",
                                     zone_request(0, 19, -2, 0xC0))
        first = AVERAGE_LINE.match([l for l in result.stdout.split("\n")
                                    if l.startswith("average diff")][0])
        self.assertLessEqual(abs(int(first.group(1)) + 100), TOLERANCE_MS, result.stdout)

    def test_standard_firmware_gets_no_zone_request(self):
        self.run_clean("UTC", ["--firmware-kind", "0x00", "--offset-ms", "-400"], "", None)

    def test_slow_watch_correction_is_carried(self):
        # The watch applies a time write 800 ms after it arrives: the first
        # set leaves it about 800 ms behind, and the second set's milliseconds
        # (a reading of 250 to 300 + 25 + 800 + half the delay) pass 999.
        # Carried into the next second, they set the watch right; clamped to
        # 999 they would leave it some 100 ms behind.
        sim = self.start_sim(["--process-delay-ms", "800", "--offset-ms", "-3000"])
        result = self.run_exe("ORV2SET.exe")
        self.assertEqual(result.exit_code, 0, result)
        notice = re.search(r"\nms = (\d+)\n1\nthird step\n", result.stderr)
        self.assertIsNotNone(notice, result.stderr)
        ms = int(notice.group(1))
        self.assertGreater(ms, 999)
        self.assertEqual(result.stderr.replace("\nms = %d\n" % ms, ""),
                         clean_stderr("DST0TZ_NDX10"))
        figures = self.check_passes(result, [10, 10, 10])
        self.assertLessEqual(abs(figures[1][0] + 800), 2 * TOLERANCE_MS, figures)
        writes = [r for r in sim.watch_rx() if r[0] == 0x50]
        sent_ms = (writes[-1][8] | writes[-1][9] << 8) * 1000 // 32768  # the second set's
        self.assertLessEqual(abs(sent_ms - (ms - 1000)), 1, (sent_ms, ms))
        sim.stop()
        self.assertLessEqual(abs(sim.truth_final() - ALLOWANCE_MS), TOLERANCE_MS, figures)

    def test_tempoff_among_other_options_runs_only_the_routine(self):
        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["tz=3", "TEMPOFF=12", "dst=1"])
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stdout.startswith(BANNER_PREFIX), result.stdout)
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertEqual(result.stdout,
                         banner + "\nOLD tempoff=-12 NEW tempoff=12\nCURRENT tempoff=12\n")
        self.assertEqual(result.stderr, TEMPOFF_WAIT + "02")
        write = bytes([0x50]) + bytes(5) + bytes([12, 0]) + bytes(9) + bytes([0x04, 0x5A])
        self.assertEqual(sim.watch_rx(), [bytes([0x40]) + bytes(18), bytes([0x42]) + bytes(18),
                                          write, bytes([0x40]) + write[1:], END_SYNC[3:]])
        self.assertIn("tempoff 12", sim.events())

    def test_tempoff_not_taken_is_a_failure(self):
        sim = self.start_sim(["--ignore-write", "tempoff"])
        result = self.run_exe("ORV2SET.exe", ["tempoff=-25"])
        self.assertEqual(result.exit_code, -4, result)
        banner = result.stdout.split("\n")[0] + "\n"
        failure = "The watch did not take the temperature offset: it holds -12, not -25!\n"
        self.assertEqual(result.stdout, banner + "\nOLD tempoff=-12 NEW tempoff=-25\n"
                         "CURRENT tempoff=-12\n" + failure)
        self.assertEqual(result.stderr, TEMPOFF_WAIT + "02" + failure)
        self.assertIn("tempoff -25 ignored", sim.events())
        writes = [r for r in sim.watch_rx() if r[0] == 0x50]
        self.assertEqual([w[6:8] for w in writes], [bytes([0xE7, 0xFF])])

    def test_tempoff_with_redirected_output_leaves_the_access_point_alone(self):
        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["tempoff=12"], stdout_mode="file")
        self.assertEqual(result.exit_code, -100, result)
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertTrue(banner.startswith(BANNER_PREFIX), result.stdout)
        self.assertEqual(result.stdout, banner + "Redirecting output not allowed\n")
        self.assertEqual(result.stderr, banner + "Redirecting output not allowed\n")
        self.assertEqual(sim.rx_frames(), [])

    def test_value_that_does_not_fit_is_refused_before_anything_is_sent(self):
        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["tz=300"])
        self.assertEqual(result.exit_code, -6, result)
        message = "Argument \"tz=300\" refused: a zone row must be 255 or less.\n"
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertEqual(result.stdout, banner + message)
        self.assertEqual(result.stderr, message)
        self.assertEqual(sim.rx_frames(), [])

    def test_watch_never_answering_0x43(self):
        sim = self.start_sim(["--silent-first", "0x43=100"])
        result = self.run_exe("ORV2SET.exe")
        self.assertEqual(result.exit_code, -1, result)
        failure = "The watch's clock was not set: the watch did not answer."
        self.assertEqual(result.stderr, REMINDER + WAIT + failure + "\n"
                         + scenarios.no_answer_note(9))
        self.assertEqual([r[0] for r in sim.watch_rx()], [0x43] * 5 + [0x07])
        self.assertIn(END_SYNC, sim.rx_frames())
        self.assertEqual(result.stdout.split("\n")[1:], [failure, ""])

    def test_link_failure_during_second_pass(self):
        # The watch hears 0x43, the first pass (12 samples, 0x42, 0x50) and
        # five samples of the second pass, then nothing more.
        sim = self.start_sim(["--stop-after", "20"])
        result = self.run_exe("ORV2SET.exe")
        self.assertEqual(result.exit_code, -1, result)
        # A time went out: no pass measured the watch since, so it may have been set.
        failure = ("The watch's clock may have been set: the second pass ended early (the watch "
                   "stopped answering or sent no time sample). Check it with ORV2GET.exe.")
        self.assertEqual(result.stderr, REMINDER + WAIT + "3\r" + passes_stderr("1\nsecond step\n")
                         + "....." + "\n\n" + failure + "\n")
        self.check_passes(result, [10, 3], failure)  # the second pass stored 5 samples
        self.check_time_writes(sim, 1)
        self.assertIn(END_SYNC, sim.rx_frames())
        heard = [r[0] for r in sim.watch_rx()]
        self.assertEqual(heard, [0x43] + [0x02] * 12 + [0x42, 0x50] + [0x02] * 5)

    def test_help_asked_the_windows_way_opens_nothing(self):
        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["tempoff=5", "/?"])
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stdout.startswith("Usage: ORV2SET.exe [ARGUMENT]...\n"),
                        result.stdout)
        self.assertIn("  /?, -h, --help ", result.stdout)
        self.assertEqual(result.stderr, "")
        sim.stop()
        self.assertEqual(sim.rx_frames(), [])

    def test_no_access_point(self):
        wine_e2e.unregister_device()
        result = self.run_exe("ORV2SET.exe")
        self.assertEqual(result.exit_code, -2, result)
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertEqual(result.stdout, banner + "Error finding access point!\n")
        self.assertEqual(result.stderr, REMINDER + "Error finding access point!\n" +
                         scenarios.NO_AP_HINT_WINDOWS)


if __name__ == "__main__":
    wine_e2e.main()
