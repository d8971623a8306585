"""The watch's rate log (log=FILE) end to end under Wine against the simulator.

The rate needs readings at least an hour apart on the PC's clock. The runs
take the PC's clock from libfaketime (Debian's faketime package), shifted by
whole days: the watch compares only minutes, seconds and the sub-second
count, so against a shifted PC it still shows the simulator's --offset-ms,
which each run sets to what a watch gaining a known rate would show then.
"""

import csv
import glob
import io
import os
import re
import xml.etree.ElementTree as ElementTree

import harness

HEADER = "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail"
SVG = "{http://www.w3.org/2000/svg}svg"
RATE_LINE = re.compile(r"^rate = ([+-]\d+\.\d\d) s/day \(([+-]\d+\.\d) ppm\)(.*)$")

# How far a reading may lie from the simulator's truth on this shared machine
# (tests/e2e/test_get.py explains the figure); over two days it is worth
# 0.0125 s/day of rate at most.
TOLERANCE_MS = 25.0


def libfaketime():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    return found[0] if found else None


class RateLogTest(harness.WineTestCase):

    def log_path(self, name):
        """A log of this test's own in the run folder (the programs' current
        directory), absent at the start."""
        path = os.path.join(harness.session().run_dir, name)
        for stale in (path, path + ".svg"):
            if os.path.exists(stale):
                os.remove(stale)
        return path

    def read_log(self, path):
        with open(path, newline="") as f:
            text = f.read()
        rows = list(csv.reader(io.StringIO(text)))
        self.assertEqual(rows[0], HEADER.split(","), text)
        return text, rows[1:]

    def check_svg(self, path):
        root = ElementTree.parse(path).getroot()  # raises on a document that is not well-formed
        self.assertEqual(root.tag, SVG)
        return ElementTree.tostring(root, encoding="unicode")

    def test_a_new_log_gets_the_header_and_a_reading_then_the_setter_marks_it(self):
        log = self.log_path("new-log.csv")
        sim = self.start_sim(["--offset-ms", "250"])
        plain = self.run_exe("ORV2GET.exe")
        self.assertEqual(plain.exit_code, 0, plain)
        sim.stop()

        sim = self.start_sim(["--offset-ms", "250"])
        result = self.run_exe("ORV2GET.exe", ["LOG=new-log.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()
        text, rows = self.read_log(log)
        self.assertEqual(len(rows), 1, text)
        time, kind, offset, stddev, delay, samples, firmware, detail = rows[0]
        self.assertRegex(time, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
        self.assertEqual((kind, samples, firmware, detail), ("reading", "20", "extended", ""))
        for figure in (offset, stddev, delay):
            self.assertRegex(figure, r"^-?\d+\.\d$")
        self.assertLessEqual(abs(float(offset) - 250.0), TOLERANCE_MS, text)
        # The "UTC time" line names the same second as the record.
        utc = re.search(r"^UTC time = (\d+)-(\d+)-(\d+) (\d\d:\d\d:\d\d)$", result.stdout, re.M)
        self.assertIsNotNone(utc, result.stdout)
        self.assertEqual("%04d-%02d-%02dT%s" % (int(utc.group(1)), int(utc.group(2)),
                                                int(utc.group(3)), utc.group(4)), time[:19])
        # One reading gives no rate: the output has the lines it has without log=.
        self.assertNotIn("rate =", result.stdout)
        self.assertEqual(len(result.stdout.splitlines()), len(plain.stdout.splitlines()))
        self.assertEqual(result.stderr, plain.stderr)
        self.check_svg(log + ".svg")

        sim = self.start_sim()
        result = self.run_exe("ORV2SET.exe", ["log=new-log.csv"])
        self.assertEqual(result.exit_code, 0, result)
        sim.stop()
        text, rows = self.read_log(log)
        self.assertEqual(len(rows), 2, text)
        self.assertEqual(rows[1][1:], ["clock-set", "", "", "", "", "", "set to the PC's local time"])
        self.assertGreaterEqual(rows[1][0], rows[0][0])
        self.assertIn("clock set", self.check_svg(log + ".svg"))

    def test_three_readings_days_apart_give_the_watch_rate(self):
        faketime = libfaketime()
        if not faketime:
            self.skipTest("libfaketime not installed (Debian package faketime)")
        log = self.log_path("rate.csv")
        rate_s_per_day = 1.5
        first_offset_ms = 200.0
        outputs = []
        for days_ago in (4, 2, 0):
            offset = first_offset_ms + rate_s_per_day * 1000.0 * (4 - days_ago)
            sim = self.start_sim(["--offset-ms", "%.1f" % offset])
            env = {"LD_PRELOAD": harness.shim_path() + ":" + faketime,
                   "FAKETIME": "-%dd" % days_ago if days_ago else "+0",
                   # Wine's waits run on the monotonic clock: leave it alone.
                   "DONT_FAKE_MONOTONIC": "1"}
            result = self.run_exe("ORV2GET.exe", ["log=rate.csv"], env=env)
            self.assertEqual(result.exit_code, 0, result)
            sim.stop()
            outputs.append(result.stdout)

        text, rows = self.read_log(log)
        self.assertEqual([row[1] for row in rows], ["reading"] * 3, text)
        # The PC's clock was shifted: the readings lie two days apart.
        days = [int(row[0][8:10]) for row in rows]
        self.assertEqual(len(set(days)), 3, text)

        self.assertNotIn("rate =", outputs[0])
        second = outputs[1].splitlines()[-1]
        self.assertRegex(second, r"^rate = .* over 2 readings in 2\.0 days "
                                 r"\(a third reading gives its uncertainty\)$")
        last = outputs[2].splitlines()[-1]
        match = RATE_LINE.match(last)
        self.assertIsNotNone(match, outputs[2])
        rate = float(match.group(1))
        self.assertLessEqual(abs(rate - rate_s_per_day), 0.05, last)
        # Both figures are rounded: 0.005 s/day is 0.06 ppm, and the ppm lose 0.05 more.
        self.assertAlmostEqual(float(match.group(2)), rate / 86400.0 * 1e6, delta=0.12)
        self.assertRegex(match.group(3), r"^ \+/- \d+\.\d\d s/day over 3 readings in 4\.0 days$")

        svg = self.check_svg(log + ".svg")
        self.assertIn(match.group(1) + " s/day", svg)


if __name__ == "__main__":
    harness.main()
