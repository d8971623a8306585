"""The watch's rate log (log=FILE) with the native programs, the simulator's
pseudo-terminal named with port=; the checks both builds share are in
tests/harness/rate_runs.py."""

import os
import re

import native_e2e
import rate_runs


class NativeRateLogTest(native_e2e.NativeTestCase):

    def test_three_readings_days_apart_give_the_watch_rate(self):
        faketime = rate_runs.libfaketime()
        if not faketime:
            self.skipTest("libfaketime not installed (Debian package faketime)")
        log = rate_runs.fresh_log(native_e2e.run_dir(), "rate.csv")

        def run_reading(offset_ms, days_ago):
            sim = self.start_sim(["--offset-ms", "%.1f" % offset_ms])
            env = rate_runs.faked_clock_env(native_e2e.shim_path(), faketime, days_ago)
            result = self.run_program("orv2get", ["log=rate.csv", "port=" + sim.link], env=env)
            sim.stop()
            return result

        rate_runs.check_three_readings_days_apart(self, log, run_reading)

    def test_a_fifo_or_a_device_named_as_the_log_is_refused_and_the_reading_stands(self):
        fifo = rate_runs.fresh_log(native_e2e.run_dir(), "fifo.csv")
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
                self.assertFalse(os.path.exists(os.path.join(native_e2e.run_dir(), name + ".svg")))
        finally:
            os.remove(fifo)

    def test_a_file_size_limit_fails_the_write_and_the_run_reports_it(self):
        # prlimit sets the limit in bytes. The program ignores SIGXFSZ, so a
        # write past the limit fails ("File too large") and is reported: it is
        # not ended with status 153, a half record and a temporary plot.
        cwd = native_e2e.run_dir()
        log = rate_runs.fresh_log(cwd, "limit.csv")

        def run_under_limit(size):
            sim = self.start_sim(["--offset-ms", "250"])
            result = self.run_program("orv2get", ["port=" + sim.link, "log=limit.csv"],
                                      prefix=["prlimit", "--fsize=%d" % size, "--"])
            sim.stop()
            self.assertEqual(result.exit_code, 0, result)
            self.assertIn("average diff = ", result.stdout)
            return result

        # The record fits, the plot does not: the old plot (none) stays, no
        # temporary file is left.
        result = run_under_limit(1000)
        text, rows = rate_runs.read_log(self, log)
        self.assertEqual(len(rows), 1, text)
        self.assertTrue(result.stderr.endswith("cannot write the plot limit.csv.svg: File too large\n"),
                        result.stderr)
        self.assertEqual([name for name in os.listdir(cwd) if name.startswith("limit.csv.")], [])

        # The record comes out short: it is taken back, and said so.
        result = run_under_limit(len(text) + 40)
        self.assertTrue(result.stderr.endswith(
            "cannot append to limit.csv: File too large; nothing was appended\n"), result.stderr)
        with open(log, newline="") as f:
            self.assertEqual(f.read(), text)

    def test_a_log_path_that_cannot_take_the_log_is_refused_before_anything_is_sent(self):
        cwd = native_e2e.run_dir()
        os.makedirs(os.path.join(cwd, "folder.csv"), exist_ok=True)
        # root's folder and log, which an unprivileged user may not write
        # (root itself passes every permission check).
        os.makedirs(os.path.join(cwd, "roots"), mode=0o755, exist_ok=True)
        with open(os.path.join(cwd, "roots", "watch.csv"), "w") as f:
            f.write(rate_runs.HEADER + "\n")
        cases = (("folder.csv", "folder.csv is a folder", None),
                 ("no-such-folder/watch.csv",
                  "cannot write no-such-folder/watch.csv: No such file or directory", None),
                 ("roots/watch.csv", "cannot write roots/watch.csv: Permission denied", "nobody"),
                 ("roots/new.csv", "cannot write roots/new.csv: Permission denied", "nobody"))
        for program in ("orv2get", "orv2set", "orv2param"):
            for log, why, user in cases:
                with self.subTest(program=program, log=log):
                    sim = self.start_sim()
                    result = self.run_program(program, ["port=" + sim.link, "log=" + log],
                                              as_user=user, stdin="")
                    sim.stop()
                    self.assertEqual(result.exit_code, -6, result)
                    refusal = "Argument \"log=%s\" refused: %s.\n" % (log, why)
                    self.assertTrue(result.stdout.endswith(refusal), result.stdout)
                    self.assertTrue(result.stderr.endswith(refusal), result.stderr)
                    self.assertEqual(sim.rx_frames(), [])
        self.assertFalse(os.path.exists(os.path.join(cwd, "no-such-folder")))
        self.assertFalse(os.path.exists(os.path.join(cwd, "roots", "new.csv")))

    def test_a_reading_records_the_kernels_clock_state(self):
        log = rate_runs.fresh_log(native_e2e.run_dir(), "state.csv")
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
        log = rate_runs.fresh_log(native_e2e.run_dir(), "marks.csv")
        sim = self.start_sim(["--offset-ms", "-3000"])
        result = self.run_program("orv2set", ["port=" + sim.link, "log=marks.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()

        sim = self.start_sim()
        cwd = native_e2e.run_dir()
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
    native_e2e.main()
