"""The watch's rate log (log=FILE) under Wine against the simulator; the
checks both builds share are in rate_runs.py."""

import os
import re
import shutil

import wine_e2e
import rate_runs


class RateLogTest(wine_e2e.WineTestCase):

    def test_a_new_log_gets_the_header_and_a_reading_then_the_setter_marks_it(self):
        log = rate_runs.fresh_log(wine_e2e.session().run_dir, "new-log.csv")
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
        # One reading gives no rate: the output has the lines it has without log=,
        # then the line that says when a reading gives one.
        self.assertNotIn("rate =", result.stdout)
        self.assertEqual(len(result.stdout.splitlines()), len(plain.stdout.splitlines()) + 1)
        self.assertEqual(result.stdout.splitlines()[-1], rate_runs.no_rate_line(rows[0][0]))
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

    def test_a_log_path_that_cannot_take_the_log_is_refused_before_anything_is_sent(self):
        os.makedirs(os.path.join(wine_e2e.session().run_dir, "folder.csv"), exist_ok=True)
        for log, why in (("folder.csv", re.escape("folder.csv is a folder")),
                         ("no-such-folder\\watch.csv",
                          re.escape("cannot write no-such-folder\\watch.csv: ") + ".+")):
            for program in ("ORV2GET.exe", "ORV2SET.exe"):
                sim = self.start_sim()
                result = self.run_exe(program, ["log=" + log])
                sim.stop()
                self.assertEqual(result.exit_code, -6, result)
                refusal = r"Argument \"log=%s\" refused: %s\.\n\Z" % (re.escape(log), why)
                self.assertRegex(result.stdout, refusal)
                self.assertRegex(result.stderr, refusal)
                self.assertEqual(sim.rx_frames(), [])

    def test_three_readings_days_apart_give_the_watch_rate(self):
        faketime = rate_runs.libfaketime()
        if not faketime:
            self.skipTest("libfaketime not installed (Debian package faketime)")
        log = rate_runs.fresh_log(wine_e2e.session().run_dir, "rate.csv")

        def run_reading(offset_ms, days_ago):
            sim = self.start_sim(["--offset-ms", "%.1f" % offset_ms])
            env = rate_runs.faked_clock_env(wine_e2e.shim_path(), faketime, days_ago)
            result = self.run_exe("ORV2GET.exe", ["log=rate.csv"], env=env)
            sim.stop()
            return result

        rate_runs.check_three_readings_days_apart(self, log, run_reading)


class LogFilesTest(wine_e2e.WineTestCase):
    """The Win32 side of the rate log's file seam, shown by logfiles.exe
    (tests/e2e/windows_programs/logfiles.cpp) in a folder prepared here."""

    def test_devices_and_folders_are_refused_appends_add_and_plots_are_replaced(self):
        folder = os.path.join(wine_e2e.session().run_dir, "logfiles")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(os.path.join(folder, "sub"))
        with open(os.path.join(folder, "precious.txt"), "w") as f:
            f.write("keep me\n")
        os.symlink("precious.txt", os.path.join(folder, "link.svg"))

        result = self.run_exe("logfiles.exe", [], stdout_mode="pipe")
        self.assertEqual(result.exit_code, 0, result)
        shown = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
        self.assertEqual(shown, {
            "read-missing": "missing",
            "read-NUL": "not-a-file a device",
            "append-NUL": "not-a-file a device",
            "read-folder": "not-a-file a folder",
            "append-folder": "not-a-file a folder",
            "append-new": "done",
            "append-again": "done",
            "appended": "one",  # the rest of the text is on the next line
            "read-too-large": "too-large",
            "replace-new": "done",
            "replace-existing": "done",
            "replaced": "new",
            "replace-link": "done",
            "replace-folder": "failed",
            "temporary-files": "0",
            "check-new": "done",
            "check-existing": "done",
            "check-folder": "not-a-file a folder",
            "check-missing-folder": "failed",
            "check-NUL": "done",
            "lock-held": "yes",
            "append-while-locked": "failed another program has held its lock for 2 s",
            "append-after-lock": "done",
            "appended-after-lock": "one",
        }, result.stdout)
        self.assertIn("appended=one\ntwo\n", result.stdout)
        self.assertIn("appended-after-lock=one\ntwo\nfour\n", result.stdout)
        # The link was replaced by the plot; the file it pointed to is untouched.
        self.assertFalse(os.path.islink(os.path.join(folder, "link.svg")))
        with open(os.path.join(folder, "link.svg")) as f:
            self.assertEqual(f.read(), "plot\n")
        with open(os.path.join(folder, "precious.txt")) as f:
            self.assertEqual(f.read(), "keep me\n")
        self.assertTrue(os.path.isdir(os.path.join(folder, "sub")))

    def test_an_append_cut_short_by_a_file_size_limit_is_cut_back(self):
        # A file size limit stands in for a full disk: with SIGXFSZ ignored
        # the write past it fails, and the part written is cut off again.
        folder = os.path.join(wine_e2e.session().run_dir, "logfiles")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "short.csv"), "w") as f:
            f.write("before\n")
        limited = ["sh", "-c", 'trap "" XFSZ; ulimit -f 2; exec "$@"', "sh"]
        result = self.run_exe("logfiles.exe", ["short-append"], stdout_mode="pipe",
                              prefix=limited)
        self.assertEqual(result.exit_code, 0, result)
        self.assertRegex(result.stdout, r"(?m)^short-append=failed .+$")
        self.assertIn("short-left=before\n", result.stdout)
        with open(os.path.join(folder, "short.csv")) as f:
            self.assertEqual(f.read(), "before\n")


if __name__ == "__main__":
    wine_e2e.main()
