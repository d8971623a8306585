"""Scenarios that hold for both builds: tests/e2e/both/test_scenarios.py runs this one table
with the Windows programs under Wine and with the native programs (through port=).

A scenario names the program by its native name ("orv2get"; under Wine
"ORV2GET.exe"), its arguments, the simulator's options, the answers on
standard input, an ORV2PARAM.INI for the current directory, the exit status
and a check of the result and the simulator's log. Texts are compared with
line ends "\\n" (the harness under Wine turns "\\r\\n" into "\\n").
"""

import collections
import statistics

import release_date

REMINDER = "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n"
NOT_FOUND = "Error finding access point!\n"
# After NOT_FOUND on standard error when discovery found nothing at all.
NO_AP_HINT_WINDOWS = ("Plug the access point in, or name its port, e.g. port=COM7 (the port the "
                      "Device Manager shows for it); see --help.\n")
NO_AP_HINT_LINUX = ("Plug the access point in, or name its port, e.g. port=/dev/ttyACM0 (opening "
                    "it needs the dialout group or the udev rule); see --help.\n")
NO_LINK = "Simplicity protocol could NOT be started!\n"
COMMUNICATION_ERROR = "Communication error!\n"
DUMP_WAIT = "Simplicity protocol started - now start watch in sync mode and wait a few seconds.\n"
GET_WAIT = "Simplicity protocol started - now start watch in sync mode and wait about 25s.\n"
PARAM_WAIT = "Simplicity protocol started - now start watch in sync mode!\n"
SET_WAIT = "Simplicity protocol started - now start watch in sync mode and wait about 45s.\n"
TEMPOFF_WAIT = "Simplicity protocol started - now start watch in sync mode\n"


def no_answer_note(seconds):
    """The note after the failure of a run in which the watch never answered."""
    return ("The watch did not answer: start its sync mode within about %d s of the prompt "
            "\"now start watch in sync mode\", then run the program again.\n" % seconds)

END_SYNC = bytes([0x07]) + bytes(18)
# How far ORV2GET's average may lie from the simulator's truth, and ORV2SET's
# result from the 25 ms it aims for: timing on a shared machine is noisy (a
# write held up by the scheduler moves the result by tens of ms), the faults
# looked for here are far larger: a time not set at all, a zone mistake, a
# correction lost. test_set.py and the benchmarks look closer.
GET_TOLERANCE_MS = 25.0
SET_AIM_MS = 25.0
SET_TOLERANCE_MS = 100.0

PARAM_KEYS = ["heq_a", "heq_b", "heq_c", "heq_temp_offset", "inhibition_correction",
              "TC_flags", "T2_b", "T2_a5"]
PARAM_NEW = {"heq_a": 1000, "heq_b": -2000, "heq_c": 300000, "heq_temp_offset": -12,
             "inhibition_correction": 200, "TC_flags": 129, "T2_b": -300, "T2_a5": 400}
PARAM_INI = "[heq_info]\r\n" + "".join("%s=%s\r\n" % (k, PARAM_NEW[k]) for k in PARAM_KEYS)
PARAM_WRITE_51 = bytes.fromhex("51 00 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 3e a5")
PARAM_WRITE_52 = bytes.fromhex("52 00 00 00 00 00 00 00 00 00 00 00 d4 fe 90 01 81 1c c5")

Scenario = collections.namedtuple(
    "Scenario", "name program args sim stdin ini exit check files")


def scenario(name, program, exit, check, args=(), sim=(), stdin=None, ini=None, files=None):
    """files: other files for the current directory, {name: text}."""
    return Scenario(name, program, list(args), list(sim), stdin, ini, exit, check, files or {})


def banner_and_rest(t, text, program_title):
    """The output after the banner, which carries the release's date."""
    first, _, rest = text.partition("\n")
    t.assertEqual(first, program_title + " built " + release_date.release_date(), text)
    return rest


def request_codes(sim):
    return [r[0] for r in sim.watch_rx()]


def setter_request_runs(codes):
    """ORV2SET's requests as [code, count] runs of repeated codes: a sample whose exchange ran
    slow or that strayed from its series is asked again, and a time write that went out slow is
    sent again (three times at most), so a pass's time requests and a set's writes are one run
    each, of at least 12 and 1 to 3."""
    runs = []
    for code in codes:
        if runs and runs[-1][0] == code and code in (0x02, 0x50):
            runs[-1][1] += 1
        else:
            runs.append([code, 1])
    return runs


def check_setter_runs(t, codes, shape):
    """The requests follow `shape` (codes, a run of 0x02 and of 0x50 counted once)."""
    runs = setter_request_runs(codes)
    t.assertEqual([code for code, _ in runs], shape, runs)
    t.assertTrue(all(n >= 12 for code, n in runs if code == 0x02), runs)
    t.assertTrue(all(1 <= n <= 3 for code, n in runs if code == 0x50), runs)


# ---- the checks -----------------------------------------------------------------------

def check_dump_complete(t, result, sim):
    rest = banner_and_rest(t, result.stdout,
                           "ORV2DUMP / TAMB8DUMP (internal configuration memory dump)")
    lines = rest.split("\n")
    t.assertEqual(len(lines), 48 + 1, result.stdout)
    t.assertTrue(lines[0].startswith("1800:  09 80 02 03"), lines[0])
    t.assertTrue(lines[47].startswith("1af0:  09 af"), lines[47])
    t.assertEqual(result.stderr, DUMP_WAIT)
    t.assertEqual(request_codes(sim), [0x05] * 6 + [0x07])
    if result.modem is not None:  # a port with modem lines
        t.assertEqual(result.modem[0], "DTR 1")
        t.assertEqual(result.modem[-1], "DTR 0")


def check_link_refused(t, result, sim):
    t.assertEqual(result.stdout.split("\n", 1)[1], NO_LINK)
    t.assertEqual(result.stderr, NO_LINK)
    sim.stop()
    t.assertEqual(sim.rx_frames(), [bytes.fromhex("ff 01 04 00"), bytes.fromhex("ff 07 03"),
                                    bytes.fromhex("ff 01 04 00")])
    t.assertEqual(sim.watch_rx(), [])


def check_get_standard(t, result, sim, retaken_samples=(0,)):
    lines = banner_and_rest(t, result.stdout, "ORV2GET / TAMB8GET (accuracy reader)").split("\n")
    diffs = []
    for number, line in zip(range(2, 22), lines[:20]):
        head = "diff %02d = " % number
        t.assertTrue(line.startswith(head), line)
        diffs.append(int(line[len(head):]))
    t.assertTrue(lines[20].startswith("UTC time = "), lines[20])
    t.assertTrue(lines[21].startswith("average diff = "), lines[21])
    average = int(lines[21].split()[3])
    truth = statistics.mean(sim.truth())
    t.assertLessEqual(abs(average - truth), GET_TOLERANCE_MS, (average, truth))
    t.assertTrue(lines[22].startswith("irq_err_min = "), lines[22])
    t.assertIn("extra3 info 123456 -654321 1a2b 9 7 firmware: cc 03 2 [June 15] 4", lines)
    t.assertEqual(result.stderr, REMINDER + GET_WAIT + "01234\r" + "." * 22 + "\r")
    codes = request_codes(sim)
    t.assertIn(codes, [[0x40, 0x41, 0x42, 0x43, 0x44] + [0x02] * (22 + n) + [0x07]
                       for n in retaken_samples])


def check_get_silent_watch(t, result, sim):
    t.assertTrue(result.stdout.endswith(COMMUNICATION_ERROR), result.stdout)
    t.assertTrue(result.stderr.startswith(REMINDER + GET_WAIT), result.stderr)
    t.assertTrue(result.stderr.endswith(COMMUNICATION_ERROR + no_answer_note(9)), result.stderr)
    t.assertIn(bytes([0xFF, 0x31, 22]) + END_SYNC, sim.rx_frames())


def check_get_late_status_reply(t, result, sim):
    """A status reply later than its read and the purge after it: the reading is the
    truth's, as without it."""
    # A sample during whose polling the query went unanswered is taken again.
    check_get_standard(t, result, sim, retaken_samples=(0, 1))
    t.assertIn("late-ap-reply 0x32 ms=150", sim.events())


def check_set_late_status_reply(t, result, sim):
    t.assertTrue(result.stderr.endswith("\nDONE!\n"), result.stderr)
    t.assertIn("late-ap-reply 0x32 ms=150", sim.events())
    sim.stop()
    t.assertLessEqual(abs(sim.truth_final() - SET_AIM_MS), SET_TOLERANCE_MS, result.stdout)


def check_get_late_watch_reply(t, result, sim):
    """A watch reply that came after its request stopped waiting lands in a later exchange,
    perhaps a time sample's: the reading is the truth's all the same (the stray sample is
    taken again)."""
    lines = banner_and_rest(t, result.stdout, "ORV2GET / TAMB8GET (accuracy reader)").split("\n")
    for number, line in zip(range(2, 22), lines[:20]):
        t.assertTrue(line.startswith("diff %02d = " % number), line)
    average = int(lines[21].split()[3])
    truth = statistics.mean(sim.truth())
    t.assertLessEqual(abs(average - truth), GET_TOLERANCE_MS, (average, truth))
    t.assertIn("late-reply 0x44 ms=1610.000", sim.events())
    t.assertIn(request_codes(sim).count(0x02), range(22, 25))


def check_set_late_write_answer(t, result, sim):
    t.assertTrue(result.stderr.endswith("\nDONE!\n"), result.stderr)
    t.assertIn("late-reply 0x50 ms=1550.000", sim.events())
    sim.stop()
    t.assertLessEqual(abs(sim.truth_final() - SET_AIM_MS), SET_TOLERANCE_MS, result.stdout)


def check_param_writes(t, result, sim):
    lines = banner_and_rest(t, result.stdout, "ORV2PARAM / TAMB8PARAM (HEQ parameter get/set)")
    t.assertTrue(lines.startswith("INI file used: "), lines)
    ini_path = lines.split("\n")[0][len("INI file used: "):]
    # The current directory joined with the separator of the program's own system.
    if ini_path.startswith("/"):
        t.assertNotIn("\\", ini_path)
        t.assertTrue(ini_path.endswith("/ORV2PARAM.INI"), ini_path)
    else:
        t.assertTrue(ini_path.endswith("\\ORV2PARAM.INI"), ini_path)
    t.assertIn("Do you want to RESET the watch?", result.stdout)
    t.assertEqual(result.stderr, PARAM_WAIT + "0123\r45")
    heard = sim.watch_rx()
    t.assertIn(PARAM_WRITE_51, heard)
    t.assertIn(PARAM_WRITE_52, heard)
    t.assertEqual(heard[-1], END_SYNC)
    t.assertNotIn("watch-reset", sim.events())


# A partial file with a misspelt key: the keys left out keep their defaults in
# the bytes written (TC_flags 128, the others 0), and are named first.
PARAM_PARTIAL_INI = "[heq_info]\r\nheq_a=1000\r\nheq_temp_ofset=-12\r\n"
PARAM_PARTIAL_WRITE_51 = bytes.fromhex("51 00 00 00 e8 03 00 00 00 00 00 00 00 00 00 00 00 3e a5")
PARAM_PARTIAL_WRITE_52 = bytes.fromhex("52 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 1c c5")


def check_param_partial_ini(t, result, sim):
    first, _, rest = result.stdout.partition("\n")
    ini_path = rest.split("\n")[0][len("INI file used: "):]
    missing = ("Not in [heq_info] of %s, so NEW takes the default: heq_b=0, heq_c=0, "
               "heq_temp_offset=0, inhibition_correction=0, TC_flags=128, T2_b=0, T2_a5=0.\n"
               % ini_path)
    unknown = ("In [heq_info] of %s but none of its eight keys, not used: heq_temp_ofset.\n"
               % ini_path)
    t.assertEqual(result.stderr, missing + unknown + PARAM_WAIT + "0123\r45", result.stderr)
    t.assertTrue(result.stdout.endswith("they were not stored in flash (the watch loses them "
                                        "at its next reset).\n"), result.stdout)
    heard = sim.watch_rx()
    t.assertIn(PARAM_PARTIAL_WRITE_51, heard)
    t.assertIn(PARAM_PARTIAL_WRITE_52, heard)


def check_param_flash_refused(t, result, sim):
    """The access point refuses the send of the flash store: a named failure, no
    reset offered, and the store never reached the watch."""
    failure = ("Error storing the NEW values in FLASH: the access point refused the request; "
               "the watch loses them at its next reset!\n")
    t.assertTrue(result.stdout.endswith(failure), result.stdout)
    t.assertTrue(result.stderr.endswith(failure), result.stderr)
    t.assertNotIn("Do you want to RESET the watch?", result.stdout)
    heard = sim.watch_rx()
    t.assertIn(PARAM_WRITE_52, heard)
    t.assertNotIn(0x53, [r[0] for r in heard])
    t.assertEqual(heard[-1], END_SYNC)


def check_param_no_ini(t, result, sim):
    t.assertTrue(result.stdout.endswith("TAMB5PARAM.INI\n"), result.stdout)
    t.assertTrue(result.stderr.startswith("Error finding INI file - "), result.stderr)
    # Then where it looked, under which names.
    t.assertRegex(result.stderr.split("\n")[1],
                  r"^Looked in .*param_no_ini_file for ORV2PARAM\.INI, ORV1PARAM\.INI and "
                  r"TAMB5PARAM\.INI \(a file without any section counts as missing\)\.$")
    t.assertEqual(sim.rx_frames(), [])


def check_set_standard_firmware(t, result, sim):
    t.assertTrue(result.stderr.startswith(REMINDER + SET_WAIT), result.stderr)
    t.assertTrue(result.stderr.endswith("\nDONE!\n"), result.stderr)
    check_setter_runs(t, request_codes(sim), [0x43] + [0x02, 0x42, 0x50] * 2 + [0x02, 0x42, 0x07])
    sim.stop()
    t.assertLessEqual(abs(sim.truth_final() - SET_AIM_MS), SET_TOLERANCE_MS, result.stdout)


def check_set_silent_watch(t, result, sim):
    t.assertTrue(result.stderr.startswith(REMINDER + SET_WAIT), result.stderr)
    failure = "The watch's clock was not set: the watch did not answer.\n"
    t.assertTrue(result.stdout.endswith(failure), result.stdout)
    t.assertTrue(result.stderr.endswith(failure + no_answer_note(9)), result.stderr)
    t.assertEqual(request_codes(sim)[:5], [0x43] * 5)
    t.assertNotIn(0x50, request_codes(sim))


def check_set_clock_kept(t, result, sim):
    """A watch that answers the time writes but keeps its clock 900 ms ahead: the
    second pass finds it unchanged by the first set, so the run fails instead of
    saying DONE!, and no second set goes out with the whole error in it."""
    failure = result.stdout.rstrip("\n").split("\n")[-1]
    t.assertRegex(failure, r"^The watch's clock was not set: after the first set it is still "
                           r"(8[5-9]\d|9[0-4]\d) ms off\.$")
    t.assertTrue(result.stderr.endswith(failure + "\n"), result.stderr)
    t.assertNotIn("DONE!", result.stderr)
    codes = request_codes(sim)
    sets = [n for code, n in setter_request_runs(codes) if code == 0x50]
    t.assertEqual(len(sets), 1, sets)  # one set (sent again when it went out slow)
    t.assertEqual(codes[-1], 0x07)


def check_set_tzoff_limited(t, result, sim):
    """A tzoff= beyond a day is limited to a day (96 quarter hours), not refused."""
    t.assertTrue(result.stderr.endswith("\nDONE!\n"), result.stderr)
    t.assertEqual([e for e in sim.events() if e.startswith("zone ")],
                  ["zone offset=96 row=3 dst=-2 mask=0xe0"])


def check_tempoff_taken(t, result, sim):
    rest = banner_and_rest(t, result.stdout, "ORV2SET / TAMB8SET (time/TZ/DST setter)")
    t.assertEqual(rest, "\nOLD tempoff=-12 NEW tempoff=12\nCURRENT tempoff=12\n")
    t.assertEqual(result.stderr, TEMPOFF_WAIT + "02")
    t.assertIn("tempoff 12", sim.events())


def check_tempoff_not_taken(t, result, sim):
    rest = banner_and_rest(t, result.stdout, "ORV2SET / TAMB8SET (time/TZ/DST setter)")
    failure = "The watch did not take the temperature offset: it holds -12, not -25!\n"
    t.assertEqual(rest, "\nOLD tempoff=-12 NEW tempoff=-25\nCURRENT tempoff=-12\n" + failure)
    t.assertEqual(result.stderr, TEMPOFF_WAIT + "02" + failure)
    t.assertIn("tempoff -25 ignored", sim.events())


def check_help_opens_nothing(t, result, sim):
    """The help lists the arguments and the exit statuses the README's tables
    name for the program; nothing reached the access point."""
    import readme_arguments
    import readme_statuses
    t.assertTrue(result.stdout.startswith("Usage: "), result.stdout)
    t.assertIn("\nExit status:\n", result.stdout)
    t.assertEqual(result.stderr, "")
    name = result.stdout.split()[1]
    program = name.lower()[:-len(".exe")] if name.endswith(".exe") else name
    readme = readme_arguments.readme_arguments(name.endswith(".exe"))[program]
    t.assertEqual(readme_arguments.help_arguments(result.stdout), readme, program)
    t.assertEqual(readme_statuses.help_statuses(result.stdout),
                  readme_statuses.readme_statuses()[program], program)
    if result.modem is not None:  # where modem lines are watched
        t.assertEqual(result.modem, [])  # the port was never opened
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


def check_version_opens_nothing(t, result, sim):
    """The version, and the release's date as the build date: the same on both builds."""
    t.assertRegex(result.stdout, r"^(orv2get|ORV2GET\.exe) \(ORV2 watch tools\) \d+\.\d+\.\d+\n"
                                 r"Built %s\.\n$" % release_date.release_date())
    t.assertEqual(result.stderr, "")
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


def check_text_refused(t, result, sim):
    rest = banner_and_rest(t, result.stdout, "ORV2SET / TAMB8SET (time/TZ/DST setter)")
    failure = 'Argument "tempoff=abc" refused: the value does not begin with a number.\n'
    t.assertEqual(rest, failure)
    t.assertEqual(result.stderr, failure)
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


def check_unknown_refused(t, result, sim):
    rest = banner_and_rest(t, result.stdout, "ORV2SET / TAMB8SET (time/TZ/DST setter)")
    failure = 'Argument "tempof=3" refused: it is none of port=, log=, ntp=, tzoff=, tz=, dst=, '
    t.assertTrue(rest.startswith(failure), rest)
    t.assertEqual(rest.count("\n"), 1, rest)
    t.assertEqual(result.stderr, rest)
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


def check_dump_names_unknown(t, result, sim):
    """The dump names the argument on standard error before its run, then runs as without it."""
    note = 'Arguments not known, ignored: "log=x.csv" (known: port=, -h, --help, --version, -V'
    t.assertTrue(result.stderr.startswith(note), result.stderr)
    t.assertTrue(result.stderr.endswith(").\n" + DUMP_WAIT), result.stderr)
    t.assertEqual(result.stderr.count("\n"), 2, result.stderr)
    t.assertEqual(len(result.stdout.split("\n")), 1 + 48 + 1, result.stdout)
    t.assertEqual(request_codes(sim), [0x05] * 6 + [0x07])


# A file whose section name is misspelt holds none of the parameters: one yes
# would have written their defaults over the watch's calibration.
PARAM_MISSPELT_SECTION_INI = "[heq_inf]\r\nheq_a=7\r\n"
PARAM_NOTHING_SENT = ("Nothing was sent to the watch: NEW would hold only the defaults "
                      "(TC_flags=128, the others 0), and a yes would write them over its "
                      "calibration.\n")


def ini_path_line(result):
    """The path of the "INI file used" line, or of a failure that names the file."""
    for line in result.stdout.split("\n"):
        for head in ("INI file used: ", "Error in INI file - "):
            if line.startswith(head):
                return line[len(head):].split(": ")[0]
    return None


def check_param_no_parameters(t, result, sim):
    """Refused before the access point is looked for, whichever reader the build uses."""
    path = ini_path_line(result)
    t.assertTrue(path and path.endswith("ORV2PARAM.INI"), result.stdout)
    failure = "Error in INI file - %s: it has no section [heq_info], only [heq_inf]\n" % path
    t.assertEqual(result.stdout.split("\n", 1)[1], failure)
    t.assertEqual(result.stderr, failure + PARAM_NOTHING_SENT)
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


# Every key, heq_a and T2_b given again further down: the first of each is read.
PARAM_TWICE_INI = PARAM_INI + "HEQ_A=5\r\nT2_b=1\r\nT2_b=2\r\n"


def check_param_key_twice(t, result, sim):
    path = ini_path_line(result)
    notes = ("heq_a is given 2 times in [heq_info] of %s; NEW takes the first: heq_a=1000.\n"
             "T2_b is given 3 times in [heq_info] of %s; NEW takes the first: T2_b=-300.\n"
             % (path, path))
    t.assertEqual(result.stderr, notes + PARAM_WAIT + "0123\r45", result.stderr)
    heard = sim.watch_rx()
    t.assertIn(PARAM_WRITE_51, heard)
    t.assertIn(PARAM_WRITE_52, heard)


def check_param_named_ini(t, result, sim):
    """ini= with a bare name: the file in the current directory, not the
    ORV2PARAM.INI beside it (Windows would look for a bare name in its own folder)."""
    path = ini_path_line(result)
    t.assertTrue(path.endswith("calibration.ini") and path != "calibration.ini", path)
    t.assertIn(PARAM_WRITE_51, sim.watch_rx())


def check_mistyped_refused(t, result, sim):
    """After the banner, the refusal on both streams; nothing reached the access point."""
    rest = result.stdout.split("\n", 1)[1]
    t.assertRegex(rest, r'^Argument "(lgo=watch\.csv|Prot=x)" refused: it looks like a mistyped '
                        r'(log|port)= \(known: [^\n]*\)\.\n$')
    t.assertEqual(result.stderr, rest)
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


REPORT_LOG = (
    "time,kind,offset_ms,stddev_ms,delay_ms,samples,firmware,detail\n"
    "2026-12-14T07:58:03.412Z,reading,250.3,0.4,4.1,18,standard,\n"
    "2026-12-15T08:01:40.877Z,reading,1753.9,0.4,4.0,18,standard,\n"
    "2026-12-18T08:00:31.540Z,clock-set,,,,,,set to the PC's local time\n"
    "2026-12-19T08:02:05.300Z,reading,25.4,0.4,4.0,18,standard,\n")


def check_report(t, result, sim):
    t.assertEqual(result.stdout,
                  "From the log's start to the clock-set mark of 2026-12-18T08:00:31.540Z:\n"
                  "rate = +1.50 s/day (+17.4 ppm) over 2 readings in 1.0 days (a third reading "
                  "gives its uncertainty)\n"
                  "Since the clock-set mark of 2026-12-18T08:00:31.540Z:\n"
                  "no rate yet: 1 reading since the last mark; a reading from "
                  "2026-12-19T09:02:05.300Z on gives one\n")
    t.assertEqual(result.stderr,
                  "Drew the plot watch.csv.svg from watch.csv (3 readings, 1 mark).\n")
    if result.modem is not None:
        t.assertEqual(result.modem, [])  # the port was never opened
    sim.stop()
    t.assertEqual(sim.rx_frames(), [])


SCENARIOS = [
    # A help or version request anywhere among the arguments starts no run.
    scenario("get_help", "orv2get", 0, check_help_opens_nothing, args=["--help"]),
    scenario("set_help_among_options", "orv2set", 0, check_help_opens_nothing,
             args=["tz=3", "-h"]),
    scenario("param_help", "orv2param", 0, check_help_opens_nothing, args=["--help"], ini=""),
    scenario("dump_help", "orv2dump", 0, check_help_opens_nothing, args=["-h"]),
    scenario("get_version", "orv2get", 0, check_version_opens_nothing,
             args=["log=x.csv", "--version"]),
    scenario("tempoff_text_refused", "orv2set", -6, check_text_refused, args=["tempoff=abc"]),
    # A mistyped option: nothing reaches the access point, not even the link start.
    scenario("set_unknown_refused", "orv2set", -6, check_unknown_refused,
             args=["tempof=3", "tz=3"]),
    scenario("dump_names_unknown", "orv2dump", 0, check_dump_names_unknown, args=["log=x.csv"]),
    # A typo of one of the program's own names costs nothing: refused before the port opens.
    scenario("get_mistyped_refused", "orv2get", -6, check_mistyped_refused,
             args=["lgo=watch.csv"]),
    scenario("dump_mistyped_refused", "orv2dump", -6, check_mistyped_refused, args=["Prot=x"]),
    # The rate whenever asked, from the log alone: no port is opened.
    scenario("get_report", "orv2get", 0, check_report, args=["--report", "log=watch.csv"],
             files={"watch.csv": REPORT_LOG}),

    scenario("dump_complete", "orv2dump", 0, check_dump_complete),
    scenario("dump_link_refused", "orv2dump", -2, check_link_refused, sim=["--ap-status", "0x07=5"]),
    scenario("get_extended_firmware", "orv2get", 0, check_get_standard, sim=["--offset-ms", "250"]),
    scenario("get_silent_watch", "orv2get", -1, check_get_silent_watch, sim=["--no-sync"]),
    # The 20th status query's reply comes 150 ms late, after its read (120 ms) ended.
    scenario("get_late_status_reply", "orv2get", 0, check_get_late_status_reply,
             sim=["--offset-ms", "250", "--ap-delay-ms", "0x32=150@20"]),
    # Block extra4's reply 1.61 s late: its request is sent again and the late reply lands
    # among the first time samples, its bytes 2 and 3 a minute and a second.
    scenario("get_late_block_reply", "orv2get", 0, check_get_late_watch_reply,
             sim=["--offset-ms", "250", "--late-reply", "0x44=1610@1", "--extra4",
                  "00 00 10 10 38 ff 2c 01 70 fe 00 00 00 00 00 00 00 00 6a"]),
    scenario("param_yes_yes_no", "orv2param", 0, check_param_writes, stdin="y\nY\nn\n",
             ini=PARAM_INI),
    scenario("param_partial_ini", "orv2param", 0, check_param_partial_ini, stdin="y\nn\n",
             ini=PARAM_PARTIAL_INI),
    # The ninth sync send is the flash store (four reads, two writes, two read-backs).
    scenario("param_flash_refused", "orv2param", -41, check_param_flash_refused,
             stdin="y\ny\ny\n", ini=PARAM_INI, sim=["--ap-status", "0x31=5@9"]),
    scenario("param_no_ini_file", "orv2param", -3, check_param_no_ini, stdin="y\ny\ny\n", ini=""),
    scenario("param_no_parameters", "orv2param", -3, check_param_no_parameters,
             stdin="y\ny\ny\n", ini=PARAM_MISSPELT_SECTION_INI),
    scenario("param_key_twice", "orv2param", 0, check_param_key_twice, stdin="y\nn\n",
             ini=PARAM_TWICE_INI),
    scenario("param_named_ini", "orv2param", 0, check_param_named_ini, stdin="y\nn\n",
             args=["ini=calibration.ini"], ini=PARAM_MISSPELT_SECTION_INI,
             files={"calibration.ini": PARAM_INI}),
    scenario("set_standard_firmware", "orv2set", 0, check_set_standard_firmware,
             sim=["--firmware-kind", "0x00", "--offset-ms", "-400"]),
    scenario("set_clock_kept", "orv2set", -7, check_set_clock_kept,
             sim=["--ignore-write", "time", "--offset-ms", "900"]),
    scenario("set_silent_watch", "orv2set", -1, check_set_silent_watch,
             sim=["--silent-first", "0x43=100"]),
    scenario("set_late_status_reply", "orv2set", 0, check_set_late_status_reply,
             sim=["--offset-ms", "-400", "--ap-delay-ms", "0x32=150@100"]),
    # The answer to the first time write comes after the setter stopped waiting for it,
    # among the second pass's samples.
    scenario("set_late_write_answer", "orv2set", 0, check_set_late_write_answer,
             sim=["--offset-ms", "-400", "--late-reply", "0x50=1550@1"]),
    scenario("set_tzoff_beyond_a_day", "orv2set", 0, check_set_tzoff_limited,
             args=["tzoff=2000", "tz=3", "dst=0"]),
    scenario("tempoff_taken", "orv2set", 0, check_tempoff_taken, args=["tempoff=12"]),
    scenario("tempoff_not_taken", "orv2set", -4, check_tempoff_not_taken, args=["tempoff=-25"],
             sim=["--ignore-write", "tempoff"]),
]


def prepare_folder(base, scenario_):
    """A fresh current directory for the scenario, with its INI file when it has one
    (an empty text means a folder without any INI file)."""
    import os
    import shutil
    path = os.path.join(base, scenario_.name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    files = dict(scenario_.files)
    if scenario_.ini:
        files["ORV2PARAM.INI"] = scenario_.ini
    for name, text in files.items():
        with open(os.path.join(path, name), "w", newline="") as f:
            f.write(text)
    return path


def add_tests(case_class, run):
    """Adds one test method per scenario to case_class; run(test, scenario) returns
    (result, sim)."""
    for item in SCENARIOS:
        def test(self, item=item):
            result, sim = run(self, item)
            self.assertEqual(result.exit_code, item.exit, result)
            item.check(self, result, sim)
        test.__name__ = "test_" + item.name
        setattr(case_class, test.__name__, test)
