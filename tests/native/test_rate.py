"""The watch's rate log (log=FILE) with the native programs, the simulator's
pseudo-terminal named with port=; the checks both builds share are in
tests/e2e/rate_runs.py."""

import os
import re

import native_harness
import rate_runs


class NativeRateLogTest(native_harness.NativeTestCase):

    def test_three_readings_days_apart_give_the_watch_rate(self):
        faketime = rate_runs.libfaketime()
        if not faketime:
            self.skipTest("libfaketime not installed (Debian package faketime)")
        log = rate_runs.fresh_log(native_harness.run_dir(), "rate.csv")

        def run_reading(offset_ms, days_ago):
            sim = self.start_sim(["--offset-ms", "%.1f" % offset_ms])
            env = rate_runs.faked_clock_env(native_harness.shim_path(), faketime, days_ago)
            result = self.run_program("orv2get", ["log=rate.csv", "port=" + sim.link], env=env)
            sim.stop()
            return result

        rate_runs.check_three_readings_days_apart(self, log, run_reading)

    def test_a_fifo_or_a_device_named_as_the_log_is_refused_and_the_reading_stands(self):
        fifo = rate_runs.fresh_log(native_harness.run_dir(), "fifo.csv")
        os.mkfifo(fifo)
        try:
            for name in ("fifo.csv", "/dev/null"):
                kind = "a FIFO" if name == "fifo.csv" else "a terminal or other character device"
                sim = self.start_sim(["--offset-ms", "250"])
                # The harness's own time-out catches a run that waits on the name.
                result = self.run_program("orv2get", ["log=" + name, "port=" + sim.link], timeout=60)
                sim.stop()
                self.assertEqual(result.exit_code, 0, result)
                self.assertIn("average diff = ", result.stdout)
                # The note starts its own line after the sample dots.
                self.assertTrue(re.search(r"\.\r?\n%s\Z" % re.escape(
                    "%s is not a regular file (%s); nothing was appended\n" % (name, kind)),
                    result.stderr), result.stderr)
                self.assertFalse(os.path.exists(os.path.join(native_harness.run_dir(), name + ".svg")))
        finally:
            os.remove(fifo)

    def test_a_reading_records_the_kernels_clock_state(self):
        log = rate_runs.fresh_log(native_harness.run_dir(), "state.csv")
        sim = self.start_sim(["--offset-ms", "250"])
        result = self.run_program("orv2get", ["port=" + sim.link, "log=state.csv"])
        sim.stop()
        self.assertEqual(result.exit_code, 0, result)
        text, rows = rate_runs.read_log(self, log)
        self.assertEqual(len(rows), 1, text)
        # Linux always says how its clock stands: six more fields.
        self.assertEqual(len(rows[0]), 14, text)
        rate_runs.check_reading_row(self, rows[0], 250.0, "extended")
        # The log's line names an unsynchronised clock (as on most test machines).
        self.assertTrue(result.stderr.endswith(rate_runs.logged_line(rows[0], "state.csv")),
                        result.stderr)
        # Without log= nothing of it is printed.
        sim = self.start_sim(["--offset-ms", "250"])
        plain = self.run_program("orv2get", ["port=" + sim.link])
        sim.stop()
        self.assertNotIn("synchronised", plain.stderr + plain.stdout)

    def test_the_setter_and_the_parameter_tool_mark_the_log(self):
        log = rate_runs.fresh_log(native_harness.run_dir(), "marks.csv")
        sim = self.start_sim(["--offset-ms", "-3000"])
        result = self.run_program("orv2set", ["port=" + sim.link, "log=marks.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()

        sim = self.start_sim()
        cwd = native_harness.run_dir()
        with open(cwd + "/ORV2PARAM.INI", "w", newline="") as f:
            f.write("[heq_info]\r\nheq_a=1000\r\n")
        result = self.run_program("orv2param", ["log=marks.csv", "port=" + sim.link], stdin="y\nn\n",
                                  cwd=cwd)
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()

        text, rows = rate_runs.read_log(self, log)
        self.assertTrue(result.stderr.endswith(rate_runs.logged_line(rows[1], "marks.csv")), result.stderr)
        self.assertEqual([row[1] for row in rows], ["clock-set", "params"], text)
        self.assertEqual(rows[0][7], "set to the PC's local time")
        self.assertTrue(rows[1][7].startswith("heq_a=1000, "), text)
        # Marks alone draw no plot beyond its frame, but a well-formed one.
        rate_runs.check_svg(self, log + ".svg")


if __name__ == "__main__":
    native_harness.main()
