"""ORV2PARAM.exe under Wine against the simulated watch: standard output on a
pseudo-terminal (the tool refuses a redirected one), answers on standard input,
and the bytes of every request checked in the simulator's log."""

import os
import shutil

import wine_e2e
import scenarios

BANNER_PREFIX = "ORV2PARAM / TAMB8PARAM (HEQ parameter get/set) built "
WAIT = "Simplicity protocol started - now start watch in sync mode!\n"
SET_QUESTION = "\nDo you want to set the NEW values?\n(ENTER y or Y to continue):"
FLASH_QUESTION = ("\nDo you want to permanently write the NEW values into FLASH?\n"
                  "(ENTER y or Y to continue):")
RESET_QUESTION = "\nDo you want to RESET the watch?\n(ENTER y or Y to continue):"
# The run's closing line: what it did to the watch.
NOTHING_WRITTEN = "\nNothing was written to the watch.\n"
STORED = ("\nThe NEW values were written to the watch and read back; they were stored in "
          "flash%s.\n")
STORED_NOT_RESET = STORED % "; the watch was not reset"
STORED_AND_RESET = STORED % " and the watch was reset"

# The simulator's default blocks, as the tool prints them.
INFO_LINES = ("extra0 info 01 23 45 67 -5 -12\n"
              "extra1 info 250 -1200 35000 -42 -3\n"
              "extra2 info 3000000000 12345 -150 300 80 4\n"
              "extra3 info 123456 -654321 1a2b firmware: cc 03 2 [June 15] 4\n")

KEYS = ["heq_a", "heq_b", "heq_c", "heq_temp_offset", "inhibition_correction", "TC_flags",
        "T2_b", "T2_a5"]
# The watch's values in the simulator's default blocks (OLD).
WATCH = {"heq_a": -1200, "heq_b": 35000, "heq_c": -42, "heq_temp_offset": 250,
         "inhibition_correction": -3, "TC_flags": 128, "T2_b": -150, "T2_a5": 300}
# NEW values of the write scenarios, and the requests they make.
NEW = {"heq_a": 1000, "heq_b": -2000, "heq_c": 300000, "heq_temp_offset": -12,
       "inhibition_correction": 200, "TC_flags": 129, "T2_b": -300, "T2_a5": 400}
NEW_SHOWN = dict(NEW, inhibition_correction=-56)


def request(text):
    return bytes.fromhex(text)


READS = [request("40" + " 00" * 18), request("41" + " 00" * 18), request("42" + " 00" * 18),
         request("43" + " 00" * 18)]
END_SYNC = request("07" + " 00" * 18)
WRITE_51 = request("51 00 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 3e a5")
READ_BACK_41 = request("41 00 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 3e a5")
WRITE_52 = request("52 00 00 00 00 00 00 00 00 00 00 00 d4 fe 90 01 81 1c c5")
READ_BACK_42 = request("42 00 00 00 00 00 00 00 00 00 00 00 d4 fe 90 01 81 1c c5")
FLASH_53 = request("53 01 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 04 5c")
RESET_53 = request("53 a5 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 04 5c")
EXTRA1_EVENT = ("extra1 heq_temp_offset=-12 heq_a=1000 heq_b=-2000 heq_c=300000 "
                "inhibition_correction=-56 mask=0x3e")
EXTRA2_EVENT = "extra2 T2_b=-300 T2_a5=400 TC_flags=129 mask=0x1c"
STORE_EVENT = ("store-fields heq_temp_offset=-12 heq_a=1000 heq_b=-2000 heq_c=300000 "
               "inhibition_correction=-56 mask=0x04")


def ini_text(values):
    return "[heq_info]\r\n" + "".join("%s=%s\r\n" % (key, values[key]) for key in KEYS
                                      if key in values)


def table(old, new):
    text = "%-24.24s %20.20s %20.20s\n" % (" ", "OLD (watch)", "NEW (INI)")
    for key in KEYS:
        text += "%-24.24s % 20d % 20d\n" % (key, old[key], new[key])
    return text


def sync_sends(sim):
    """The 19-byte requests of every 0x31 frame the access point received."""
    return [frame[3:] for frame in sim.rx_frames() if frame[:3] == bytes([0xFF, 0x31, 22])]


class HeqParameterToolTest(wine_e2e.WineTestCase):

    def folder(self, files):
        """A fresh current directory for the run holding the given INI files."""
        path = os.path.join(wine_e2e.session().run_dir, self._testMethodName)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(path, name)), exist_ok=True)
            with open(os.path.join(path, name), "w", newline="") as f:
                f.write(text)
        return path

    def run_param(self, answers, ini=None, files=None, options=(), stdout_mode="pty", args=()):
        if files is None:
            files = {"ORV2PARAM.INI": ini_text(NEW if ini is None else ini)}
        cwd = self.folder(files)
        sim = self.start_sim(list(options))
        result = self.run_exe("ORV2PARAM.exe", list(args), stdin=answers, cwd=cwd,
                              stdout_mode=stdout_mode)
        return result, sim, wine_e2e._wine_path(cwd)

    def check_head(self, result, ini_path):
        """Banner, INI line, time line and information lines; returns the rest."""
        lines = result.stdout.split("\n")
        self.assertTrue(lines[0].startswith(BANNER_PREFIX), result.stdout)
        self.assertEqual(lines[1], "INI file used: " + ini_path)
        self.assertRegex(lines[2], r"^UTC time = \d{4}-\d{1,2}-\d{1,2} \d\d:\d\d:\d\d$")
        head = "\n".join(lines[:3]) + "\n" + INFO_LINES
        self.assertTrue(result.stdout.startswith(head), result.stdout)
        return result.stdout[len(head):]

    def check_requests(self, sim, tail):
        """Every request in order, byte for byte, as sent and as the watch heard it."""
        expected = READS + tail
        self.assertEqual([r.hex(" ") for r in sync_sends(sim)], [r.hex(" ") for r in expected])
        heard = [r for r in expected if not (r == END_SYNC and RESET_53 in expected)]
        self.assertEqual([r.hex(" ") for r in sim.watch_rx()], [r.hex(" ") for r in heard])

    # ---- what is written follows the answers

    def test_yes_yes_no_writes_both_blocks_verified_and_stores_them(self):
        result, sim, cwd = self.run_param("y\nY\nn\n")
        self.assertEqual(result.exit_code, 0, result)
        rest = self.check_head(result, cwd + "\\ORV2PARAM.INI")
        self.assertEqual(rest, table(WATCH, NEW_SHOWN) + SET_QUESTION + FLASH_QUESTION +
                         RESET_QUESTION + STORED_NOT_RESET)
        self.assertEqual(result.stderr, WAIT + "0123\r45")
        self.check_requests(sim, [WRITE_51, READ_BACK_41, WRITE_52, READ_BACK_42, FLASH_53,
                                  END_SYNC])
        events = sim.events()
        self.assertIn(EXTRA1_EVENT, events)
        self.assertIn(EXTRA2_EVENT, events)
        self.assertEqual(events[events.index("flash") + 1], STORE_EVENT)
        self.assertNotIn("watch-reset", events)
        # The read-backs answered with the written values.
        self.assertEqual(sim.watch_tx()[4][1:18], READ_BACK_41[1:17] + bytes(1))
        self.assertEqual(sim.watch_tx()[5][12:17], READ_BACK_42[12:17])

    def test_yes_yes_yes_resets_the_watch_after_storing(self):
        result, sim, _ = self.run_param("yes\nyes\nyes\n")
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stdout.endswith(SET_QUESTION + FLASH_QUESTION + RESET_QUESTION
                                               + STORED_AND_RESET))
        self.check_requests(sim, [WRITE_51, READ_BACK_41, WRITE_52, READ_BACK_42, FLASH_53,
                                  RESET_53, END_SYNC])
        events = sim.events()
        self.assertLess(events.index("flash"), events.index("watch-reset"))
        # The reset watch has left sync mode: request 0x07 still goes out, unheard.
        self.assertIn("lost 0x07 not-in-sync", events)

    def test_equal_values_and_uppercase_y_go_straight_to_the_flash_question(self):
        result, sim, cwd = self.run_param("Y\n", ini=WATCH)
        self.assertEqual(result.exit_code, 0, result)
        rest = self.check_head(result, cwd + "\\ORV2PARAM.INI")
        self.assertEqual(rest,
                         table(WATCH, WATCH) + SET_QUESTION + FLASH_QUESTION + NOTHING_WRITTEN)
        self.assertEqual(result.stderr, WAIT + "0123\rValues already set!\n")
        self.check_requests(sim, [END_SYNC])

    def test_no_empty_line_or_end_of_input_write_nothing_and_ask_no_more(self):
        for answers in ("n\n", "\ny\ny\n", None, "nope\ny\n"):
            with self.subTest(answers=answers):
                result, sim, _ = self.run_param(answers)
                self.assertEqual(result.exit_code, 0, result)
                self.assertTrue(result.stdout.endswith(table(WATCH, NEW_SHOWN) + SET_QUESTION
                                                       + NOTHING_WRITTEN),
                                result.stdout)
                self.assertEqual(result.stderr, WAIT + "0123\r")
                self.check_requests(sim, [END_SYNC])
                sim.stop()

    def test_a_long_answer_answers_one_question_only(self):
        result, sim, _ = self.run_param("yyyyyyy\nn\n", ini=WATCH)
        self.assertEqual(result.exit_code, 0, result)
        self.assertTrue(result.stdout.endswith(SET_QUESTION + FLASH_QUESTION + NOTHING_WRITTEN),
                        result.stdout)
        self.check_requests(sim, [END_SYNC])

    def test_only_tc_flags_differs_and_both_blocks_are_written(self):
        result, sim, _ = self.run_param("y\nn\n", ini=dict(WATCH, TC_flags=200))
        self.assertEqual(result.exit_code, 0, result)
        self.assertEqual(result.stderr, WAIT + "0123\r45")
        write_51 = request("51 00 fa 00 50 fb ff ff b8 88 00 00 d6 ff ff ff fd 3e a5")
        write_52 = request("52 00 00 00 00 00 00 00 00 00 00 00 6a ff 2c 01 c8 1c c5")
        self.check_requests(sim, [write_51, bytes([0x41]) + write_51[1:], write_52,
                                  bytes([0x42]) + write_52[1:], END_SYNC])

    # ---- a write that does not read back is never reported as done

    def test_a_watch_that_ignores_the_extra1_write_fails_with_minus_40(self):
        result, sim, _ = self.run_param("y\ny\ny\n", options=["--ignore-write", "0x51"])
        self.assertEqual(result.exit_code, -40, result)
        self.assertEqual(result.stderr, WAIT + "0123\r4Error setting EXTRA1!\n")
        self.assertTrue(result.stdout.endswith(SET_QUESTION + "Error setting EXTRA1!\n"),
                        result.stdout)
        # A read-back of the old values may be a stale reply: it is asked three times in all.
        self.check_requests(sim, [WRITE_51] + [READ_BACK_41] * 3 + [END_SYNC])

    def test_a_watch_that_ignores_the_extra2_write_fails_with_minus_40(self):
        result, sim, _ = self.run_param("y\ny\ny\n", options=["--ignore-write", "heq2"])
        self.assertEqual(result.exit_code, -40, result)
        self.assertEqual(result.stderr, WAIT + "0123\r45Error setting EXTRA2!\n")
        self.assertTrue(result.stdout.endswith(SET_QUESTION + "Error setting EXTRA2!\n"),
                        result.stdout)
        self.check_requests(sim, [WRITE_51, READ_BACK_41, WRITE_52] + [READ_BACK_42] * 3
                            + [END_SYNC])

    def test_no_read_back_reply_with_all_zero_new_fields_is_not_verified(self):
        zero_extra1 = dict(NEW, heq_a=0, heq_b=0, heq_c=0, heq_temp_offset=0,
                           inhibition_correction=0)
        result, sim, _ = self.run_param("y\ny\ny\n", ini=zero_extra1,
                                        options=["--no-readback", "0x41"])
        self.assertEqual(result.exit_code, -40, result)
        self.assertEqual(result.stderr, WAIT + "0123\r4Error setting EXTRA1!\n")
        write_51 = request("51" + " 00" * 16 + " 3e a5")
        self.check_requests(sim, [write_51, bytes([0x41]) + write_51[1:], END_SYNC])
        self.assertIn("silent 0x41 no-readback", sim.events())

    # ---- failures and their exit statuses

    def test_redirected_output_is_refused_before_the_access_point_is_touched(self):
        for mode in ("file", "pipe"):
            with self.subTest(mode=mode):
                result, sim, _ = self.run_param("y\ny\ny\n", stdout_mode=mode)
                self.assertEqual(result.exit_code, -100, result)
                banner = result.stdout.split("\n")[0] + "\n"
                self.assertTrue(banner.startswith(BANNER_PREFIX), result.stdout)
                # The refusal reaches the redirected output too.
                self.assertEqual(result.stdout, banner + "Redirecting output not allowed\n")
                self.assertEqual(result.stderr, banner + "Redirecting output not allowed\n")
                self.assertEqual(sim.rx_frames(), [])
                self.assertEqual(result.modem, [])
                sim.stop()

    def test_no_ini_file_leaves_the_access_point_untouched(self):
        result, sim, cwd = self.run_param("y\ny\ny\n", files={"ORV3PARAM.INI": ini_text(NEW)})
        self.assertEqual(result.exit_code, -3, result)
        message = "Error finding INI file - %s\\TAMB5PARAM.INI\n" % cwd
        self.assertTrue(result.stdout.startswith(BANNER_PREFIX))
        self.assertTrue(result.stdout.endswith("\n" + message), result.stdout)
        looked = ("Looked in %s for ORV2PARAM.INI, ORV1PARAM.INI and TAMB5PARAM.INI (a file "
                  "without any section counts as missing).\n" % cwd)
        self.assertEqual(result.stderr, message + looked)
        self.assertEqual(sim.rx_frames(), [])

    def test_ini_naming_a_device_or_a_folder_is_refused_without_reading_it(self):
        """Reading a device such as CON could wait for input: ini= refuses it by its
        full path, which the private-profile calls alone would not give."""
        for name, why in (("NUL", "it names a device, not a file"),
                          ("CON", "it names a device, not a file"),
                          ("COM1", "it names a device, not a file"),
                          ("sub", "it is a folder")):
            with self.subTest(name):
                files = {"ORV2PARAM.INI": ini_text(NEW), "sub/x.ini": ini_text(NEW)}
                result, sim, _ = self.run_param("y\ny\ny\n", files=files, args=["ini=" + name])
                self.assertEqual(result.exit_code, -3, result)
                self.assertTrue(result.stderr.startswith("Error finding INI file - "), result)
                self.assertEqual(result.stderr.split("\n")[1],
                                 "The file named with ini= cannot be read as an INI file: %s." % why)
                self.assertEqual(sim.rx_frames(), [])
                sim.stop()

    def test_a_value_the_field_cannot_carry_is_refused_before_the_access_point(self):
        result, sim, cwd = self.run_param("y\ny\ny\n", ini=dict(NEW, heq_temp_offset=70000))
        self.assertEqual(result.exit_code, -3, result)
        message = ("Error in INI file - %s\\ORV2PARAM.INI: heq_temp_offset=70000 does not fit "
                   "the field (-32768 to 65535)\n" % cwd)
        self.assertEqual(result.stderr, message)
        self.assertNotIn("INI file used", result.stdout)
        self.assertEqual(sim.rx_frames(), [])

    def test_the_second_name_is_used_when_the_first_is_absent(self):
        files = {"orv1param.ini": ini_text(WATCH), "TAMB5PARAM.INI": ini_text(NEW)}
        result, sim, cwd = self.run_param("n\n", files=files)
        self.assertEqual(result.exit_code, 0, result)
        # Named as the folder spells it.
        rest = self.check_head(result, cwd + "\\orv1param.ini")
        self.assertEqual(rest, table(WATCH, WATCH) + SET_QUESTION + NOTHING_WRITTEN)

    def test_the_sample_ini_file_of_the_documentation_is_accepted(self):
        sample = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                              "docs", "sample", "ORV2PARAM.INI")
        with open(sample, newline="") as f:
            text = f.read()
        result, sim, cwd = self.run_param("n\n", files={"ORV2PARAM.INI": text})
        self.assertEqual(result.exit_code, 0, result)
        rest = self.check_head(result, cwd + "\\ORV2PARAM.INI")
        sample_values = {"heq_a": -1150, "heq_b": 35200, "heq_c": -40, "heq_temp_offset": 245,
                         "inhibition_correction": -2, "TC_flags": 128, "T2_b": -148,
                         "T2_a5": 302}
        self.assertEqual(rest, table(WATCH, sample_values) + SET_QUESTION + NOTHING_WRITTEN)

    def test_a_watch_that_does_not_answer_is_minus_1(self):
        result, sim, _ = self.run_param("y\ny\ny\n", options=["--no-sync"])
        self.assertEqual(result.exit_code, -1, result)
        self.assertEqual(result.stderr, WAIT + "0\rError communicating with the watch!\n"
                         + scenarios.no_answer_note(3))
        self.assertRegex(result.stdout, r"INI file used: .*\nUTC time = [-0-9 :]+\n"
                                        r"Error communicating with the watch!\n$")
        self.assertEqual([r.hex(" ") for r in sync_sends(sim)],
                         [READS[0].hex(" "), END_SYNC.hex(" ")])

    def test_no_access_point_is_minus_2(self):
        wine_e2e.unregister_device()
        result, sim, _ = self.run_param("y\ny\ny\n")
        self.assertEqual(result.exit_code, -2, result)
        self.assertEqual(result.stderr, "Error finding access point!\n" +
                         scenarios.NO_AP_HINT_WINDOWS)
        self.assertTrue(result.stdout.endswith("Error finding access point!\n"))
        self.assertEqual(sim.rx_frames(), [])

    def test_a_link_that_does_not_start_is_minus_2(self):
        result, sim, _ = self.run_param("y\ny\ny\n", options=["--ap-status", "0x07=5"])
        self.assertEqual(result.exit_code, -2, result)
        self.assertEqual(result.stderr, "Simplicity protocol could NOT be started!\n")
        self.assertEqual(sync_sends(sim), [])


if __name__ == "__main__":
    wine_e2e.main()
