"""The watch's rate log (log=FILE) end to end, for both builds: the Windows
programs under Wine (tests/e2e/wine/test_rate.py) and the native programs
(tests/e2e/native/test_rate.py) run these checks.

The rate needs readings at least an hour apart on the PC's clock. The runs
take the PC's clock from libfaketime (Debian's faketime package), shifted by
whole days: the watch compares only minutes, seconds and the sub-second
count, so against a shifted PC it still shows the simulator's --offset-ms,
which each run sets to what a watch gaining a known rate would show then.
"""

import csv
import datetime
import glob
import io
import os
import re
import xml.etree.ElementTree as ElementTree

HEADER = ("time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail,"
          "pc_offset_ms,pc_bound_ms,time_server,clock,clock_error_ms,clock_max_error_ms")
SVG = "{http://www.w3.org/2000/svg}svg"
RATE_LINE = re.compile(r"^rate = ([+-]\d+\.\d\d) s/day \(([+-]\d+\.\d) ppm\)(.*)$")

# How far a reading may lie from the simulator's truth on this shared machine
# (tests/e2e/wine/test_get.py explains the figure); over two days it is worth
# 0.0125 s/day of rate at most.
TOLERANCE_MS = 25.0
RATE_S_PER_DAY = 1.5
FIRST_OFFSET_MS = 200.0


def libfaketime():
    found = sorted(glob.glob("/usr/lib/*/faketime/libfaketime.so.1"))
    return found[0] if found else None


def faked_clock_env(shim, faketime, days_ago):
    """The environment of a run whose PC clock is `days_ago` days behind."""
    return {"LD_PRELOAD": shim + ":" + faketime,
            "FAKETIME": "-%dd" % days_ago if days_ago else "+0",
            # Waits run on the monotonic clock: leave it alone.
            "DONT_FAKE_MONOTONIC": "1"}


def fresh_log(folder, name):
    """A log path in the programs' current folder, absent at the start."""
    path = os.path.join(folder, name)
    for stale in (path, path + ".svg"):
        if os.path.exists(stale):
            os.remove(stale)
    return path


def read_log(t, path):
    """The log's text and its records as CSV rows, after the header; fails
    unless the header the program wrote names every field of every record,
    so that a CSV reader puts none of them under no name."""
    with open(path, newline="") as f:
        text = f.read()
    rows = list(csv.reader(io.StringIO(text)))
    t.assertEqual(rows[0], HEADER.split(","), text)
    for record in csv.DictReader(io.StringIO(text)):
        t.assertNotIn(None, record, text)  # DictReader's key for fields beyond the header
    return text, rows[1:]


def logged_line(row, log_name):
    """The note a program writes after appending `row` to the log it was given
    as `log_name` (its plot beside it)."""
    unsynchronised = ""
    if row[1] == "reading":
        what = "the reading of %s (offset %s ms)" % (row[0], row[2])
        # A reading that recorded an unsynchronised system clock says so.
        if len(row) == 14 and row[11] == "unsynchronised":
            unsynchronised = ("; the PC's clock is not synchronised (maximum error %s ms)"
                              % row[13])
    else:
        what = "the %s mark of %s" % (row[1], row[0])
    return "Logged %s in %s; the plot is %s.svg%s\n" % (what, log_name, log_name, unsynchronised)


def check_svg(t, path):
    """The plot's text; fails unless it is a well-formed SVG document."""
    root = ElementTree.parse(path).getroot()  # raises on a document that is not well-formed
    t.assertEqual(root.tag, SVG)
    return ElementTree.tostring(root, encoding="unicode")


def check_reading_row(t, row, expected_offset_ms, firmware):
    # Where the system says how its clock stands (Linux), six more fields.
    t.assertIn(len(row), (8, 14), row)
    if len(row) == 14:
        t.assertEqual(row[8:11], ["", "", ""], row)  # no time server asked
        t.assertIn(row[11], ("synchronised", "unsynchronised"), row)
        for figure in row[12:]:
            t.assertRegex(figure, r"^\d+\.\d$")
    time, kind, offset, stddev, delay, samples, row_firmware, detail = row[:8]
    t.assertRegex(time, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
    t.assertEqual((kind, samples, row_firmware, detail), ("reading", "20", firmware, ""))
    for figure in (offset, stddev, delay):
        t.assertRegex(figure, r"^-?\d+\.\d$")
    t.assertLessEqual(abs(float(offset) - expected_offset_ms), TOLERANCE_MS, row)


def no_rate_line(first_time):
    """The line after the log's first reading, logged at `first_time` (as the log writes it)."""
    then = datetime.datetime.strptime(first_time, "%Y-%m-%dT%H:%M:%S.%fZ")
    hour_later = then + datetime.timedelta(hours=1)
    return ("no rate yet: 1 reading in the log; a reading from %s.%03dZ on gives one"
            % (hour_later.strftime("%Y-%m-%dT%H:%M:%S"), hour_later.microsecond // 1000))


def check_three_readings_days_apart(t, log, run_reading):
    """Three readings of a watch gaining RATE_S_PER_DAY, two days apart on the
    PC's clock. run_reading(offset_ms, days_ago) runs the reader with
    log=<log's name> and returns its Result."""
    outputs = []
    for days_ago in (4, 2, 0):
        offset = FIRST_OFFSET_MS + RATE_S_PER_DAY * 1000.0 * (4 - days_ago)
        result = run_reading(offset, days_ago)
        t.assertEqual(result.exit_code, 0, result)
        outputs.append(result.stdout)

    text, rows = read_log(t, log)
    t.assertEqual(len(rows), 3, text)
    for number, row in enumerate(rows):
        check_reading_row(t, row, FIRST_OFFSET_MS + RATE_S_PER_DAY * 2000.0 * number, "extended")
    # The PC's clock was shifted: the readings lie on three days.
    t.assertEqual(len(set(row[0][:10] for row in rows)), 3, text)

    t.assertNotIn("rate =", outputs[0])
    t.assertEqual(outputs[0].splitlines()[-1], no_rate_line(rows[0][0]))
    t.assertRegex(outputs[1].splitlines()[-1], r"^rate = .* over 2 readings in 2\.0 days "
                                               r"\(a third reading gives its uncertainty\)$")
    last = outputs[2].splitlines()[-1]
    match = RATE_LINE.match(last)
    t.assertIsNotNone(match, outputs[2])
    rate = float(match.group(1))
    t.assertLessEqual(abs(rate - RATE_S_PER_DAY), 0.05, last)
    # Both figures are rounded: 0.005 s/day is 0.06 ppm, and the ppm lose 0.05 more.
    t.assertAlmostEqual(float(match.group(2)), rate / 86400.0 * 1e6, delta=0.12)
    t.assertRegex(match.group(3), r"^ \+/- \d+\.\d\d s/day over 3 readings in 4\.0 days$")

    svg = check_svg(t, log + ".svg")
    t.assertIn(match.group(1) + " s/day", svg)
