"""ORV2GET.exe under Wine against the simulated access point and watch."""

import statistics

import wine_e2e
import scenarios

BANNER_PREFIX = "ORV2GET / TAMB8GET (accuracy reader) built "
REMINDER = "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n"
WAIT = "Simplicity protocol started - now start watch in sync mode and wait about 25s.\n"
COMMUNICATION_ERROR = "Communication error!\n"

INFO_LINES = [
    "extra0 info 01 23 45 67 -5 -12",
    "extra1 info 250 -1200 35000 -42 -3",
    "extra2 info 3000000000 12345 -150 300 80 4",
]
EXTRA3 = "extra3 info 123456 -654321 1a2b 9 7 firmware: %s 03 2 [June 15] 4"
EXTRA4 = "extra4 info 100 -200 300 -400"

# How far the reported average may lie from the simulator's truth. Timing on
# a shared machine is noisy (the benchmark measures the accuracy); every fault
# these tests look for is far larger: the wrong sub-second position is 500 ms
# off, an unfolded count up to 1 s, a zone mistake 30 minutes.
TOLERANCE_MS = 25.0

END_SYNC = bytes([0xFF, 0x31, 22, 0x07]) + bytes(18)
RESET = bytes.fromhex("ff 01 04 00")


def watch_codes(sim):
    return [request[0] for request in sim.watch_rx()]


def frames_after_end_sync(sim):
    frames = sim.rx_frames()
    return frames[frames.index(END_SYNC) + 1:]


class AccuracyReaderTest(wine_e2e.WineTestCase):

    def check_measurement(self, result, sim):
        """20 difference lines 02..21 whose average is the simulator's truth."""
        lines = result.stdout.split("\n")
        diffs = []
        for number, line in zip(range(2, 22), lines[1:21]):
            head = "diff %02d = " % number
            self.assertTrue(line.startswith(head), line)
            diffs.append(int(line[len(head):]))
        self.assertTrue(lines[21].startswith("UTC time = "), lines[21])
        average_line = lines[22]
        self.assertTrue(average_line.startswith("average diff = "), average_line)
        average = int(average_line.split()[3])
        self.assertEqual(average_line, "average diff = %d    std. dev. = %4.1f"
                         % (average, float(average_line.split("= ")[2])))
        # Each line and the average round the exact figures to the nearest
        # millisecond: both lie within 0.5 ms of the exact mean.
        self.assertLessEqual(abs(average - statistics.mean(diffs)), 1.0, (average, diffs))
        truth = statistics.mean(sim.truth())
        self.assertLessEqual(abs(average - truth), TOLERANCE_MS, (average, truth, result.stdout))
        self.assertTrue(lines[23].startswith("irq_err_min = "), lines[23])
        return average, lines[24:]

    def test_standard_firmware(self):
        sim = self.start_sim(["--firmware-kind", "0x00", "--offset-ms", "250", "--irq-err",
                              "5,1=3,2=1,3=9,4=2"])
        result = self.run_exe("ORV2GET.exe")
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertTrue(result.stdout.startswith(BANNER_PREFIX), result.stdout)
        self.assertEqual(result.stderr, REMINDER + WAIT + "0123\r" + "." * 22 + "\r")
        _, info = self.check_measurement(result, sim)
        # Samples are numbered from 1 by the simulator: sample 0 is its 1.
        self.assertIn("irq_err_min = 2 irq_err_max = 9\n", result.stdout)
        self.assertEqual(info, INFO_LINES + [EXTRA3 % "00", ""])
        self.assertEqual(watch_codes(sim), [0x40, 0x41, 0x42, 0x43] + [0x02] * 22 + [0x07])
        # Link stop, reset (and the port closed) after sync mode ended.
        self.assertEqual(frames_after_end_sync(sim), [bytes.fromhex("ff 09 03"), RESET])

    def test_extended_firmware(self):
        sim = self.start_sim(["--offset-ms", "-1500"])
        result = self.run_exe("ORV2GET.exe")
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertEqual(result.stderr, REMINDER + WAIT + "01234\r" + "." * 22 + "\r")
        _, info = self.check_measurement(result, sim)
        self.assertEqual(info, INFO_LINES + [EXTRA3 % "cc", EXTRA4, ""])
        self.assertEqual(watch_codes(sim), [0x40, 0x41, 0x42, 0x43, 0x44] + [0x02] * 22 + [0x07])

    def test_first_block_answered_on_fifth_attempt(self):
        sim = self.start_sim(["--silent-first", "0x40=4", "--no-sample", "3,8-9",
                              "--subsec-flag", "2-30"])
        result = self.run_exe("ORV2GET.exe")
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.assertEqual(result.stderr, REMINDER + WAIT + "01234\r" + "." * 22 + "\r")
        self.check_measurement(result, sim)
        # Three "no sample" replies were asked again and not counted.
        self.assertEqual(watch_codes(sim), [0x40] * 5 + [0x41, 0x42, 0x43, 0x44] + [0x02] * 25
                         + [0x07])

    def test_watch_never_answers_with_output_redirected(self):
        sim = self.start_sim(["--no-sync"])
        result = self.run_exe("ORV2GET.exe", stdout_mode="file")
        self.assertEqual(result.exit_code, -1, result.stderr)
        self.assertTrue(result.stdout.startswith(BANNER_PREFIX))
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertEqual(result.stdout, banner + COMMUNICATION_ERROR)
        self.assertEqual(result.stderr, banner + REMINDER + WAIT + COMMUNICATION_ERROR
                         + scenarios.no_answer_note(9))
        # Request 0x07 still went out; the link stopped; no reset afterwards.
        self.assertIn(END_SYNC, sim.rx_frames())
        self.assertEqual(frames_after_end_sync(sim), [bytes.fromhex("ff 09 03")])
        self.assertEqual(sum(1 for f in sim.rx_frames() if f[:4] == bytes([0xFF, 0x31, 22, 0x40])),
                         5)

    def test_complete_run_with_output_redirected(self):
        sim = self.start_sim(["--offset-ms", "37"])
        result = self.run_exe("ORV2GET.exe", stdout_mode="file")
        self.assertEqual(result.exit_code, 0, result.stderr)
        banner = result.stdout.split("\n")[0] + "\n"
        self.assertTrue(banner.startswith(BANNER_PREFIX))
        # Results in the file; cues on standard error only.
        self.assertEqual(result.stderr, banner + REMINDER + WAIT + "01234\r" + "." * 22 + "\r")
        self.check_measurement(result, sim)
        self.assertTrue(result.stdout.endswith(EXTRA4 + "\n"))

    def test_half_hour_zone_reports_true_offset(self):
        zone = {"TZ": "Asia/Kolkata"}
        sim = self.start_sim(["--offset-ms", "-37"], env=zone)
        result = self.run_exe("ORV2GET.exe", env=zone)
        self.assertEqual(result.exit_code, 0, result.stderr)
        self.check_measurement(result, sim)


if __name__ == "__main__":
    wine_e2e.main()
