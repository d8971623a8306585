"""Faults end to end under Wine against the simulator: a watch that keeps its
clock, writes answered by nothing or by the updated block, a watch that falls
silent, a device that hangs up. Each run must end with the documented status, its message last on both
streams, and never status 0 when the work failed. (Every tool against every
fault runs at unit level: tests/unit/fault_matrix_test.cpp.)"""

import os
import shutil

import wine_e2e

NOT_SET = "The watch's clock was not set: "
ALLOWANCE_MS = 25
# Timing on a shared machine is noisy (the benchmarks measure the residual
# error); a set that did not take leaves the watch seconds off.
TOLERANCE_MS = 50
WRITE_TIME = 0x50


def last_line(text):
    lines = text.rstrip("\n").split("\n")
    return lines[-1] if lines else ""


class FaultsEndToEnd(wine_e2e.WineTestCase):

    def check_failure(self, result, status, message_start):
        self.assertEqual(result.exit_code, status, result)
        self.assertTrue(last_line(result.stdout).startswith(message_start), result.stdout)
        self.assertTrue(last_line(result.stderr).startswith(message_start), result.stderr)
        self.assertEqual(last_line(result.stdout), last_line(result.stderr))
        self.assertNotIn("DONE!", result.stderr)

    def time_writes(self, sim):
        return [r for r in sim.watch_rx() if r[0] == WRITE_TIME and r[17] == 0x18]

    # ---- the setter judges the result it measured

    def test_a_watch_that_keeps_its_clock_is_not_reported_set(self):
        sim = self.start_sim(["--offset-ms", "-5000", "--ignore-write", "time"])
        result = self.run_exe("ORV2SET.exe")
        self.check_failure(result, -7, NOT_SET + "after the first set it is still -")
        # The second pass showed the first set did not take: no second set.
        self.assertEqual(len(self.time_writes(sim)), 1)
        self.assertIn(bytes([0x07]) + bytes(18), sim.watch_rx())

    def test_a_watch_that_falls_silent_after_eight_requests(self):
        # 0x43 and seven samples answered: the first pass shows the figures of
        # what it stored, sends no time, and says what failed.
        sim = self.start_sim(["--stop-after", "8"])
        result = self.run_exe("ORV2SET.exe")
        self.check_failure(result, -1, NOT_SET + "the first pass ended early")
        self.assertIn("average diff = ", result.stdout)
        self.assertEqual(self.time_writes(sim), [])

    def test_time_writes_answered_by_nothing_still_set_the_watch(self):
        sim = self.start_sim(["--offset-ms", "-3000", "--write-ack", "none"])
        result = self.run_exe("ORV2SET.exe")
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stderr.endswith("DONE!\n"), result.stderr)
        self.assertEqual(len(self.time_writes(sim)), 2)
        sim.stop()
        self.assertLessEqual(abs(sim.truth_final() - ALLOWANCE_MS), TOLERANCE_MS)

    # ---- read-backs compare their own reply

    def test_tempoff_read_back_after_a_write_answered_with_the_block(self):
        sim = self.start_sim(["--write-ack", "all"])
        result = self.run_exe("ORV2SET.exe", ["tempoff=12"])
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stdout.endswith("\nCURRENT tempoff=12\n"), result.stdout)
        self.assertEqual([r[0] for r in sim.watch_rx()], [0x40, 0x42, 0x50, 0x40, 0x07])

    def test_heq_writes_answered_by_the_watch_are_both_verified(self):
        for reply in ("block", "ack"):
            with self.subTest(reply=reply):
                folder = os.path.join(wine_e2e.session().run_dir, self._testMethodName + reply)
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                with open(os.path.join(folder, "ORV2PARAM.INI"), "w", newline="") as f:
                    f.write("[heq_info]\r\nheq_a=1000\r\nT2_b=-300\r\n")
                sim = self.start_sim(["--write-reply", "all=" + reply])
                result = self.run_exe("ORV2PARAM.exe", stdin="y\nn\n", cwd=folder)
                self.assertEqual(result.exit_code, 0, result)
                self.assertTrue(result.stderr.endswith("0123\r45"), result.stderr)
                self.assertNotIn("Error", result.stdout + result.stderr)
                self.assertEqual([r[0] for r in sim.watch_rx()],
                                 [0x40, 0x41, 0x42, 0x43, 0x51, 0x41, 0x52, 0x42, 0x07])
                sim.stop()

    # ---- a device that hangs up

    def test_a_device_that_hangs_up_ends_the_reading_with_its_communication_error(self):
        sim = self.start_sim(["--vanish-after", "30"])
        # A run that kept polling the gone device would run into the time-out.
        result = self.run_exe("ORV2GET.exe", timeout=120)
        self.assertEqual(result.exit_code, -1, result)
        # On standard error the message follows the progress cues.
        self.assertTrue(result.stdout.endswith("\nCommunication error!\n"), result.stdout)
        self.assertTrue(result.stderr.endswith("Communication error!\n"), result.stderr)
        self.assertIsNotNone(sim.wait_log("^EVENT vanish$"))
        sim.stop()
        self.assertEqual(len(sim.rx_frames()), 30)


if __name__ == "__main__":
    wine_e2e.main()
