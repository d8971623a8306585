"""The watch's rate log (log=FILE) under Wine against the simulator; the
checks both builds share are in rate_runs.py."""

import re

import harness
import rate_runs


class RateLogTest(harness.WineTestCase):

    def test_a_new_log_gets_the_header_and_a_reading_then_the_setter_marks_it(self):
        log = rate_runs.fresh_log(harness.session().run_dir, "new-log.csv")
        sim = self.start_sim(["--offset-ms", "250"])
        plain = self.run_exe("ORV2GET.exe")
        self.assertEqual(plain.exit_code, 0, plain)
        sim.stop()

        sim = self.start_sim(["--offset-ms", "250"])
        result = self.run_exe("ORV2GET.exe", ["LOG=new-log.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()
        text, rows = rate_runs.read_log(self, log)
        self.assertEqual(len(rows), 1, text)
        rate_runs.check_reading_row(self, rows[0], 250.0, "extended")
        # The "UTC time" line names the same second as the record.
        utc = re.search(r"^UTC time = (\d+)-(\d+)-(\d+) (\d\d:\d\d:\d\d)$", result.stdout, re.M)
        self.assertIsNotNone(utc, result.stdout)
        self.assertEqual("%04d-%02d-%02dT%s" % (int(utc.group(1)), int(utc.group(2)),
                                                int(utc.group(3)), utc.group(4)), rows[0][0][:19])
        # One reading gives no rate: the output has the lines it has without log=.
        self.assertNotIn("rate =", result.stdout)
        self.assertEqual(len(result.stdout.splitlines()), len(plain.stdout.splitlines()))
        # Standard error gains one line, after the sample dots' line is ended.
        self.assertTrue(plain.stderr.endswith("." * 22 + "\r"), plain.stderr)
        self.assertEqual(result.stderr, plain.stderr + "\n" + rate_runs.logged_line(rows[0], "new-log.csv"))
        rate_runs.check_svg(self, log + ".svg")

        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["log=new-log.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()
        text, rows = rate_runs.read_log(self, log)
        self.assertEqual(len(rows), 2, text)
        self.assertEqual(rows[1][1:], ["clock-set", "", "", "", "", "", "set to the PC's local time"])
        self.assertGreaterEqual(rows[1][0], rows[0][0])
        self.assertIn("clock set", rate_runs.check_svg(self, log + ".svg"))
        self.assertTrue(result.stderr.endswith("\n" + rate_runs.logged_line(rows[1], "new-log.csv")),
                        result.stderr)

    def test_a_device_named_as_the_log_is_refused_and_the_reading_stands(self):
        # NUL opens as a character device and is closed again unwritten. CON
        # opens as one on Windows; Wine without a console refuses to open it
        # ("cannot read CON: Invalid handle"). Either way nothing is appended,
        # nothing waits for the console, and the reading stands.
        for device, note in (("NUL", re.escape("NUL is not a regular file (a device)")),
                             ("CON", r"(CON is not a regular file \(a device\)|cannot read CON: .*)")):
            sim = self.start_sim(["--offset-ms", "250"])
            result = self.run_exe("ORV2GET.exe", ["log=" + device])
            sim.stop()
            self.assertEqual(result.exit_code, 0, result)
            self.assertIn("average diff = ", result.stdout)
            last = result.stderr.split("\r\n")[-1]
            self.assertRegex(last, r"^%s; nothing was appended\n$" % note, result.stderr)

    def test_three_readings_days_apart_give_the_watch_rate(self):
        faketime = rate_runs.libfaketime()
        if not faketime:
            self.skipTest("libfaketime not installed (Debian package faketime)")
        log = rate_runs.fresh_log(harness.session().run_dir, "rate.csv")

        def run_reading(offset_ms, days_ago):
            sim = self.start_sim(["--offset-ms", "%.1f" % offset_ms])
            env = rate_runs.faked_clock_env(harness.shim_path(), faketime, days_ago)
            result = self.run_exe("ORV2GET.exe", ["log=rate.csv"], env=env)
            sim.stop()
            return result

        rate_runs.check_three_readings_days_apart(self, log, run_reading)


if __name__ == "__main__":
    harness.main()
