"""ORV2DUMP.exe under Wine against the simulated access point and watch, through
the real discovery path: exact standard output, standard error, exit status and
the bytes the simulator received."""

import re

import wine_e2e
import scenarios

BANNER_RE = re.compile(r"ORV2DUMP / TAMB8DUMP \(internal configuration memory dump\) "
                       r"built [A-Z][a-z]{2} [ 123]\d \d{4}\n")
WAIT = "Simplicity protocol started - now start watch in sync mode and wait a few seconds.\n"
NOT_FOUND = "Error finding access point!\n"
NO_LINK = "Simplicity protocol could NOT be started!\n"
INCOMPLETE = "Memory dump incomplete!\n"

FIRST_LINE = 0x980
GROUPS = 6

RESET = bytes.fromhex("ff 01 04 00")
LINK_START = bytes.fromhex("ff 07 03")
LINK_STOP = bytes.fromhex("ff 09 03")
READ_BUFFER = bytes.fromhex("ff 33 03")
BUFFER_STATUS = bytes.fromhex("ff 32 03")
END_SYNC = bytes([0x07] + [0] * 18)


def line_bytes(index):
    """The simulator's default content of a memory line."""
    return [index >> 8, index & 0xFF] + [(16 * (index - FIRST_LINE) + j) % 256
                                         for j in range(2, 16)]


def printed(index):
    address = (index * 16 + 0x8000) % 0x10000
    return "%04x: " % address + "".join(" %02x" % b for b in line_bytes(index)) + "\n"


def group_lines(group, offsets=range(8)):
    return [FIRST_LINE + 8 * group + o for o in offsets]


def all_lines(from_group=0):
    lines = []
    for group in range(from_group, GROUPS):
        lines += group_lines(group)
    return lines


def request(group):
    first = FIRST_LINE + 8 * group
    body = [first >> 8, first & 0xFF]
    for i in range(8):
        body += [(first + i) >> 8, (first + i) & 0xFF]
    return bytes([0x05] + body)


def send_frame(packet):
    return bytes([0xFF, 0x31, 0x16]) + packet


class DumpTest(wine_e2e.WineTestCase):

    def split_banner(self, text):
        match = BANNER_RE.match(text)
        self.assertIsNotNone(match, "no banner at the start of %r" % text)
        return match.group(0), text[match.end():]

    def check_run(self, result, sim, lines, groups_sent, complete, redirected=False, note=""):
        """Output, exit status and the wire of a run that reached sync mode; `note`
        comes before the run on standard error (after the banner when it is there too)."""
        banner, out = self.split_banner(result.stdout)
        expected_out = "".join(printed(i) for i in lines) + ("" if complete else INCOMPLETE)
        self.assertEqual(out, expected_out)
        expected_err = (banner if redirected else "") + note + WAIT
        if redirected:
            expected_err += "." * len(groups_sent)
        if not complete:
            expected_err += INCOMPLETE
        self.assertEqual(result.stderr, expected_err)
        self.assertEqual(result.exit_code, 0 if complete else -1)

        sim.stop()  # every log line is written before the simulator exits
        frames = sim.rx_frames()
        self.assertEqual(frames[:3], [RESET, LINK_START, READ_BUFFER])
        self.assertEqual(frames[-3:], [send_frame(END_SYNC), LINK_STOP, RESET])
        sends = [f[3:] for f in frames if f[:3] == bytes([0xFF, 0x31, 0x16])]
        self.assertEqual(sends, [request(g) for g in groups_sent] + [END_SYNC])
        # Between the sends only buffer status queries and reads.
        for frame in frames[3:-3]:
            self.assertIn(frame[:3], (bytes([0xFF, 0x31, 0x16]), BUFFER_STATUS, READ_BUFFER))
        # Each send is followed by nine waits of at most 50 queries.
        self.assertLessEqual(frames.count(BUFFER_STATUS), 9 * 50 * len(groups_sent))
        self.assertEqual(sim.watch_rx(), [request(g) for g in groups_sent] + [END_SYNC])
        self.assertEqual(result.modem[0], "DTR 1")
        self.assertIn("DTR 0", result.modem)

    def test_complete_dump(self):
        sim = self.start_sim()
        result = self.run_exe("ORV2DUMP.exe")
        self.check_run(result, sim, all_lines(), list(range(GROUPS)), complete=True)
        out = result.stdout.splitlines()
        self.assertEqual(len(out), 1 + 48)
        self.assertTrue(out[1].startswith("1800:  09 80 02 03"))
        self.assertTrue(out[-1].startswith("1af0:  09 af"))

    def test_lines_printed_in_the_order_they_arrive(self):
        sim = self.start_sim(["--mem-order", "0:1:312"])
        result = self.run_exe("ORV2DUMP.exe")
        lines = group_lines(0, [3, 1, 2, 0, 4, 5, 6, 7]) + all_lines(1)
        self.check_run(result, sim, lines, list(range(GROUPS)), complete=True)

    def test_duplicate_line_is_ignored(self):
        sim = self.start_sim(["--mem-duplicate", "1:4:1"])
        result = self.run_exe("ORV2DUMP.exe")
        self.check_run(result, sim, all_lines(), list(range(GROUPS)), complete=True)
        # The watch did send line 4 of group 1 twice.
        replies = [r for r in sim.watch_tx() if r[0] == 0x05 and r[1:3] == bytes([0x09, 0x8C])]
        self.assertEqual(len(replies), 2)

    def test_late_line_of_previous_group_is_ignored(self):
        sim = self.start_sim(["--mem-late", "0:7:1"])
        result = self.run_exe("ORV2DUMP.exe")
        self.check_run(result, sim, all_lines(), list(range(GROUPS)), complete=True)
        replies = [r for r in sim.watch_tx() if r[0] == 0x05 and r[1:3] == bytes([0x09, 0x87])]
        self.assertEqual(len(replies), 2)

    def test_missing_line_is_asked_for_again(self):
        sim = self.start_sim(["--mem-drop", "0:3:1"])
        result = self.run_exe("ORV2DUMP.exe")
        lines = group_lines(0, [0, 1, 2, 4, 5, 6, 7, 3]) + all_lines(1)
        self.check_run(result, sim, lines, [0] + list(range(GROUPS)), complete=True)

    def test_group_incomplete_after_four_sends_stops_the_dump(self):
        sim = self.start_sim(["--mem-drop", "2:0"])
        result = self.run_exe("ORV2DUMP.exe")
        lines = group_lines(0) + group_lines(1) + group_lines(2, range(1, 8))
        self.check_run(result, sim, lines, [0, 1, 2, 2, 2, 2], complete=False)

    def test_redirected_output_gets_one_dot_per_send(self):
        sim = self.start_sim(["--mem-drop", "0:3:1"])
        result = self.run_exe("ORV2DUMP.exe", stdout_mode="file")
        lines = group_lines(0, [0, 1, 2, 4, 5, 6, 7, 3]) + all_lines(1)
        self.check_run(result, sim, lines, [0] + list(range(GROUPS)), complete=True,
                       redirected=True)

    def test_no_matching_device(self):
        wine_e2e.unregister_device()
        wine_e2e.register_device(description="TI CC1111 Low-Power RF to USB CDC Serial Port (COM5)")
        sim = self.start_sim()
        result = self.run_exe("ORV2DUMP.exe")
        banner, out = self.split_banner(result.stdout)
        self.assertEqual(out, NOT_FOUND)
        # Nothing found: what to do about it follows on standard error alone.
        self.assertEqual(result.stderr, NOT_FOUND + scenarios.NO_AP_HINT_WINDOWS)
        self.assertEqual(result.exit_code, -2)
        sim.stop()
        self.assertEqual(sim.rx_frames(), [])
        self.assertEqual(result.modem, [])  # the port was never opened

    def test_port_missing_although_registered(self):
        wine_e2e.reset_devices(port=9)  # no simulator behind COM9
        result = self.run_exe("ORV2DUMP.exe")
        banner, out = self.split_banner(result.stdout)
        self.assertEqual(out, NOT_FOUND)
        self.assertEqual(result.stderr, NOT_FOUND)
        self.assertEqual(result.exit_code, -2)

    def test_port_named_on_the_command_line_skips_discovery(self):
        wine_e2e.unregister_device()  # discovery would find nothing
        for argument in ("port=COM5", "PORT=\\\\.\\COM5"):
            with self.subTest(argument):
                sim = self.start_sim()
                result = self.run_exe("ORV2DUMP.exe", ["x=1", argument])
                # An argument it does not know is named before the run, which it leaves alone.
                note = ('Arguments not known, ignored: "x=1" (known: port=, -h, --help, '
                        '--version, -V, /?).\n')
                self.check_run(result, sim, all_lines(), list(range(GROUPS)), complete=True,
                               note=note)
        result = self.run_exe("ORV2DUMP.exe", ["port=COM9"])  # nothing behind COM9
        banner, out = self.split_banner(result.stdout)
        self.assertEqual(out, NOT_FOUND)
        self.assertEqual(result.stderr, NOT_FOUND)
        self.assertEqual(result.exit_code, -2)

    def test_link_refusing_to_start(self):
        sim = self.start_sim(["--ap-status", "0x07=5"])
        result = self.run_exe("ORV2DUMP.exe")
        banner, out = self.split_banner(result.stdout)
        self.assertEqual(out, NO_LINK)
        self.assertEqual(result.stderr, NO_LINK)
        self.assertEqual(result.exit_code, -2)
        sim.stop()
        # Reset, link start, then the reset before closing: no sync request at all.
        self.assertEqual(sim.rx_frames(), [RESET, LINK_START, RESET])
        self.assertEqual(sim.watch_rx(), [])
        self.assertEqual(result.modem[0], "DTR 1")
        self.assertIn("DTR 0", result.modem)


if __name__ == "__main__":
    wine_e2e.main()
