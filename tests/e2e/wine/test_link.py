"""The access point link under Wine against the simulator: the bytes on the
wire, the results of the operations, the modem lines, discovery through the
setup API, and the export table of every program.

linktest.exe (tests/e2e/windows_programs/linktest.cpp) runs a sequence of operations and
prints one line per step: "<step> ok=<0|1> last=<status> [out=<value>] ms=<t>".
"""
import glob
import os
import re
import subprocess

import wine_e2e

PORT = r"\\.\COM%d" % wine_e2e.DEFAULT_PORT
NO_PORT = r"\\.\COM9"

EXPORTS = [
    "RUX_GetCOM", "RUX_OpenCOM", "RUX_CloseCOM", "RUX_Reset", "RUX_GetStatus",
    "RUX_ZEL_SetID", "RUX_ZEL_GetID", "RUX_ZEL_Start", "RUX_ZEL_Stop", "RUX_ZEL_SetHeartrate",
    "RUX_SPL_Start", "RUX_SPL_Stop", "RUX_SPL_GetData",
    "RUX_WBSL_Start", "RUX_WBSL_Stop", "RUX_WBSL_GetStatus", "RUX_WBSL_GetPacketStatus",
    "RUX_WBSL_Send_Data",
    "RUX_SYNC_Start", "RUX_SYNC_GetBufferStatus", "RUX_SYNC_ReadBuffer",
]


def parse_steps(stdout):
    """{step: {"ok": .., "last": .., "out": .., "ms": ..}} in order, as a list."""
    steps = []
    for line in stdout.splitlines():
        match = re.match(r"^(\S+) ok=(\d) last=(\d+)(?: out=(\S+))? ms=([\d.]+)$", line)
        if not match:
            raise AssertionError("unexpected linktest line: %r" % line)
        steps.append({"step": match.group(1), "ok": int(match.group(2)),
                      "last": int(match.group(3)), "out": match.group(4),
                      "ms": float(match.group(5))})
    return steps


def brief(steps):
    """The steps without their timing: (step, ok, last, out)."""
    return [(s["step"], s["ok"], s["last"], s["out"]) for s in steps]


class LinkTestCase(wine_e2e.WineTestCase):
    def linktest(self, *steps, port=PORT):
        result = self.run_exe("linktest.exe", [port] + list(steps), stdout_mode="pipe")
        self.assertEqual(result.exit_code, 0, result.stdout + result.stderr)
        return result, parse_steps(result.stdout)


class FramesOnTheWire(LinkTestCase):
    # step, frame written, reply bytes read (simulator defaults: status 6)
    COMMANDS = [
        ("getstatus", "ff 00 04 00", 4),
        ("reset", "ff 01 04 00", 4),
        ("zel-start", "ff 02 03", 3),
        ("zel-setid:11223344", "ff 03 07 44 33 22 11", 7),
        ("zel-getid", "ff 04 07 00 00 00 00", 7),
        ("zel-heartrate:4660", "ff 05 04 34", 4),
        ("zel-stop", "ff 06 03", 3),
        ("spl-start", "ff 07 03", 3),
        ("spl-getdata", "ff 08 07 00 00 00 00", 7),
        ("spl-stop", "ff 09 03", 3),
        ("sync-start", "ff 30 03", 3),
        ("sync-send:0102030405060708090a0b0c0d0e0f10111213",
         "ff 31 16 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12 13", 3),
        ("sync-bufstatus", "ff 32 03", 4),
        ("sync-read", "ff 33 03", 22),
        ("wbsl-start", "ff 40 03", 3),
        ("wbsl-getstatus", "ff 41 04 00", 4),
        ("wbsl-stop", "ff 46 03", 3),
        ("wbsl-send:3", "ff 47 06 00 01 02", 3),
        ("wbsl-packetstatus", "ff 48 04 00", 4),
    ]

    def test_every_command_writes_its_frame_and_succeeds(self):
        sim = self.start_sim()
        _, steps = self.linktest("open", *[c[0] for c in self.COMMANDS], "close")
        self.assertEqual(brief(steps)[0], ("open", 1, 6, None))
        for (step, _, _), got in zip(self.COMMANDS, steps[1:]):
            self.assertEqual((got["ok"], got["last"]), (1, 6), step)
        self.assertEqual([f.hex(" ") for f in sim.rx_frames()], [c[1] for c in self.COMMANDS])
        self.assertEqual([len(f) for f in sim.tx_frames()], [c[2] for c in self.COMMANDS])

    def test_reply_data_reach_the_outputs(self):
        sim = self.start_sim(["--ap-data", "0x00=2a", "--ap-data", "0x08=01020384",
                              "--ap-data", "0x41=c8", "--ap-data", "0x48=07"])
        _, steps = self.linktest("open", "getstatus", "zel-setid:11223344", "zel-getid",
                                 "spl-getdata", "wbsl-getstatus", "wbsl-packetstatus", "close")
        outs = {s["step"]: s["out"] for s in steps}
        self.assertEqual(outs["getstatus"], "42")
        self.assertEqual(outs["zel-getid"], str(0x11223344))
        self.assertEqual(outs["spl-getdata"], str(0x84030201))
        self.assertEqual(outs["wbsl-getstatus"], "200")
        self.assertEqual(outs["wbsl-packetstatus"], "7")
        self.assertTrue(sim.alive())

    def test_send_data_of_300_bytes_goes_out_in_eleven_frames(self):
        sim = self.start_sim()
        _, steps = self.linktest("open", "wbsl-send:300", "close")
        self.assertEqual(brief(steps)[1], ("wbsl-send:300", 1, 6, "20"))
        frames = sim.rx_frames()
        data = bytes(i % 256 for i in range(300))
        expected = [bytes([0xFF, 0x47, 31]) + data[o:o + 28] for o in range(0, 280, 28)]
        expected.append(bytes([0xFF, 0x47, 23]) + data[280:300])
        self.assertEqual(frames, expected)

    def test_refused_second_frame_stops_after_two_frames(self):
        sim = self.start_sim(["--ap-status", "0x47=5@2"])
        _, steps = self.linktest("open", "wbsl-send:300", "close")
        self.assertEqual(brief(steps)[1], ("wbsl-send:300", 0, 5, "-"))
        self.assertEqual(len(sim.rx_frames()), 2)

    def test_negative_length_sends_nothing(self):
        sim = self.start_sim()
        _, steps = self.linktest("open", "wbsl-send:-1", "reset", "close")
        self.assertEqual(brief(steps)[1], ("wbsl-send:-1", 0, 6, "-"))
        self.assertEqual([f.hex(" ") for f in sim.rx_frames()], ["ff 01 04 00"])


class FailingAccessPoint(LinkTestCase):
    def test_closed_port_follows_the_guard_classes(self):
        _, steps = self.linktest("open", "zel-setid:1", "zel-heartrate:60", "getstatus",
                                 "sync-bufstatus", "wbsl-send:3", "reset", port=NO_PORT)
        self.assertEqual(brief(steps), [
            ("open", 0, 5, None),
            ("zel-setid:1", 0, 5, None),
            ("zel-heartrate:60", 0, 5, None),
            ("getstatus", 0, 5, "7"),
            ("sync-bufstatus", 0, 5, "-"),
            ("wbsl-send:3", 0, 5, "-"),
            ("reset", 0, 0, None),
        ])

    def test_silent_access_point_fails_and_the_next_command_works(self):
        sim = self.start_sim(["--ap-silent", "0x00@1"])
        _, steps = self.linktest("open", "getstatus", "reset", "getstatus", "close")
        self.assertEqual(brief(steps)[1:4], [
            ("getstatus", 0, 0, "-"),
            ("reset", 1, 6, None),
            ("getstatus", 1, 6, "0"),
        ])
        # Bounded: write (4 x 20 + 60) + 1 ms + read (4 x 20 + 60) = 281 ms at
        # most; the ceiling here only catches a wait that never ends.
        self.assertLess(steps[1]["ms"], 5000, steps[1])
        self.assertEqual([f.hex(" ") for f in sim.rx_frames()],
                         ["ff 00 04 00", "ff 01 04 00", "ff 00 04 00"])

    def test_short_reply_fails_even_with_status_six(self):
        self.start_sim(["--ap-short", "0x01=3@1", "--ap-short", "0x33=21@1"])
        _, steps = self.linktest("open", "reset", "sync-read", "reset", "sync-read", "close")
        self.assertEqual(brief(steps)[1:5], [
            ("reset", 0, 0, None),
            ("sync-read", 0, 0, "-"),
            ("reset", 1, 6, None),
            ("sync-read", 1, 6, "00" * 19),
        ])

    def test_refused_status_keeps_outputs(self):
        self.start_sim(["--ap-status", "0x04=5", "--ap-status", "0x32=5"])
        _, steps = self.linktest("open", "zel-getid", "sync-bufstatus", "close")
        # The buffer status query writes its reply byte 3 even on failure.
        self.assertEqual(brief(steps)[1:3], [("zel-getid", 0, 5, "-"), ("sync-bufstatus", 0, 5, "0")])

    def test_a_read_that_times_out_returns_the_bytes_received(self):
        # 22 bytes asked, 3 sent: the read ends after the driver's time-out
        # with the short count (Wine reports the time-out as an error).
        self.start_sim()
        _, steps = self.linktest("open", "raw:ff0703:22", "raw:ff0703:3", "close")
        self.assertEqual(steps[1]["out"], "3:ff0603")
        self.assertEqual(steps[2]["out"], "3:ff0603")

    def test_garbage_before_a_reply_fails_that_command_only(self):
        # Two garbage bytes shift the reply: its status byte is garbage.
        self.start_sim(["--ap-garbage", "0x07=2@1"])
        _, steps = self.linktest("open", "spl-start", "spl-start", "close")
        self.assertEqual(steps[1]["ok"], 0)
        self.assertNotEqual(steps[1]["last"], 6)
        self.assertEqual(brief(steps)[2], ("spl-start", 1, 6, None))

    def test_vanished_device_fails_every_later_command(self):
        # The device vanishes right after answering its second frame (that
        # reply may be lost with it); every later command fails, none hangs.
        self.start_sim(["--vanish-after", "2"])
        _, steps = self.linktest("open", "reset", "reset", "spl-start", "getstatus", "close")
        self.assertEqual(brief(steps)[1], ("reset", 1, 6, None))
        self.assertEqual(brief(steps)[3:5], [("spl-start", 0, 0, None), ("getstatus", 0, 0, "-")])

    def test_vanished_device_asks_the_run_to_stop(self):
        # The channel asks for a stop (cause 2: the device is gone) so that the
        # tools' waits end at once instead of polling a device that is gone.
        self.start_sim(["--vanish-after", "2"])
        _, steps = self.linktest("open", "stop-cause", "reset", "reset", "spl-start",
                                 "getstatus", "stop-cause", "close")
        self.assertEqual(steps[1]["out"], "0")
        self.assertEqual(steps[6]["out"], "2")


class ModemLines(LinkTestCase):
    def test_dtr_raised_at_open_and_dropped_at_close(self):
        self.start_sim()
        result, steps = self.linktest("open", "reset", "close")
        self.assertEqual(brief(steps)[1], ("reset", 1, 6, None))
        dtr = [line for line in result.modem if line.startswith("DTR")]
        self.assertGreaterEqual(len(dtr), 2, result.modem)
        self.assertEqual(dtr[0], "DTR 1")
        self.assertEqual(dtr[-1], "DTR 0")

    def test_reopening_after_close_works(self):
        self.start_sim()
        _, steps = self.linktest("open", "reset", "close", "close", "open", "reset", "close")
        self.assertEqual([s["ok"] for s in steps], [1, 1, 1, 1, 1, 1, 1])

    def test_opening_an_open_port_without_a_path_closes_it(self):
        # A failed open always leaves the port closed: nothing more reaches
        # the access point over the old handle, and DTR drops.
        sim = self.start_sim()
        result, steps = self.linktest("open", "open-null", "raw:ff010400:4", "reset", "close")
        self.assertEqual(brief(steps), [
            ("open", 1, 6, None),
            ("open-null", 0, 5, None),
            ("raw:ff010400:4", 0, 5, "0:"),
            ("reset", 0, 0, None),
            ("close", 1, 6, None),
        ])
        self.assertEqual(sim.rx_frames(), [])
        dtr = [line for line in result.modem if line.startswith("DTR")]
        self.assertEqual(dtr[-1], "DTR 0", result.modem)

    def test_opening_an_open_port_again_works(self):
        sim = self.start_sim()
        _, steps = self.linktest("open", "open", "reset", "close")
        self.assertEqual([s["ok"] for s in steps], [1, 1, 1, 1])
        self.assertEqual([f.hex(" ") for f in sim.rx_frames()], ["ff 01 04 00"])


class SyncThroughTheSimulator(LinkTestCase):
    def test_exchange_reaches_the_watch_and_returns_its_tagged_block(self):
        sim = self.start_sim()
        request = "40" + "00" * 18
        _, steps = self.linktest("open", "reset", "spl-start", "sync-exchange:%s:2:90" % request,
                                 "spl-stop", "close")
        step = steps[3]
        self.assertEqual((step["ok"], step["last"]), (1, 6))
        status, reply = step["out"].split(",")
        self.assertEqual(status, "1")
        self.assertEqual(bytes.fromhex(reply)[18], 90)
        self.assertEqual(sim.watch_rx()[0], bytes.fromhex(request))

    def test_watch_that_never_answers_ends_without_a_reply(self):
        self.start_sim(["--no-sync"])
        request = "40" + "00" * 18
        _, steps = self.linktest("open", "reset", "spl-start", "sync-exchange:%s:0:90" % request,
                                 "close")
        self.assertEqual(steps[3]["ok"], 1)
        self.assertEqual(steps[3]["out"], "0,-")


class Discovery(LinkTestCase):
    def getcom(self):
        _, steps = self.linktest("getcom")
        return brief(steps)[0][1], steps[0]["out"]

    def test_the_registered_access_point_is_found(self):
        self.assertEqual(self.getcom(), (1, "5"))

    def test_found_port_opens_and_answers(self):
        sim = self.start_sim()
        _, steps = self.linktest("reset", port="auto")
        self.assertEqual(brief(steps), [("reset", 0, 0, None)])  # not opened yet
        _, steps = self.linktest("open", "reset", "close", port="auto")
        self.assertEqual([s["ok"] for s in steps], [1, 1, 1])
        self.assertEqual([f.hex(" ") for f in sim.rx_frames()], ["ff 01 04 00"])

    # (devices registered in enumeration order as (port name, description), found, port)
    CASES = [
        ("two access points: the first wins",
         [("COM7", wine_e2e.DEVICE_DESC), ("COM5", wine_e2e.DEVICE_DESC)], 1, "7"),
        ("lower-case port name", [("com7", wine_e2e.DEVICE_DESC)], 1, "7"),
        ("names that are not ports",
         [("COM3:", wine_e2e.DEVICE_DESC), ("COM", wine_e2e.DEVICE_DESC),
          ("COMX", wine_e2e.DEVICE_DESC), ("LPT1", wine_e2e.DEVICE_DESC)], 0, "-"),
        ("description differs by case",
         [("COM5", wine_e2e.DEVICE_DESC.lower())], 0, "-"),
        ("description with the port in brackets",
         [("COM5", wine_e2e.DEVICE_DESC + " (COM5)")], 0, "-"),
        ("no ports at all", [], 0, "-"),
        ("port 256 is passed over", [("COM256", wine_e2e.DEVICE_DESC)], 0, "-"),
        ("port 256 passed over, next one taken",
         [("COM256", wine_e2e.DEVICE_DESC), ("COM12", wine_e2e.DEVICE_DESC)], 1, "12"),
        ("no port name", [(None, wine_e2e.DEVICE_DESC), ("COM8", wine_e2e.DEVICE_DESC)], 1, "8"),
    ]

    def test_discovery_table(self):
        for name, devices, found, port in self.CASES:
            with self.subTest(name):
                wine_e2e.unregister_device()
                for index, (port_name, description) in enumerate(devices):
                    wine_e2e.register_device(port_name=port_name, description=description,
                                             instance="ORV%04d" % (index + 1))
                self.assertEqual(self.getcom(), (found, port))


class LineSettings(wine_e2e.WineTestCase):
    """What the Win32 channel passes to the system at every open, shown by
    serialsettings.exe (tests/e2e/windows_programs/serialsettings.cpp): members it leaves as
    read keep the 0xA5 pattern the program filled the block with."""

    EXPECTED = {
        "BaudRate": "115200", "ByteSize": "8", "Parity": "0", "StopBits": "0",
        "fBinary": "1", "fParity": "0",
        "fOutxCtsFlow": "0", "fOutxDsrFlow": "0", "fDsrSensitivity": "0",
        "fDtrControl": "1", "fRtsControl": "1",
        "fTXContinueOnXoff": "1", "fOutX": "0", "fInX": "0",
        "fErrorChar": "0", "fNull": "0", "fAbortOnError": "0",
        "XonLim": "0", "XoffLim": "0", "XonChar": "0", "XoffChar": "1",
        "ErrorChar": "0", "EofChar": "0", "EvtChar": "0",
        # left as read
        "DCBlength": str(0xA5A5A5A5), "fDummy2": str(0xA5A5A5A5 >> 15),
        "wReserved": str(0xA5A5), "wReserved1": str(0xA5A5),
        "ReadIntervalTimeout": "0",
        "ReadTotalTimeoutMultiplier": "20", "ReadTotalTimeoutConstant": "40",
        "WriteTotalTimeoutMultiplier": "20", "WriteTotalTimeoutConstant": "40",
        "EventMask": "0xC5", "QueueSize": "2048",
        "WaitBound3": "120", "WaitBound22": "500", "WaitBound31": "680",
    }

    def test_line_time_outs_and_waits_are_those_of_the_access_point(self):
        result = self.run_exe("serialsettings.exe", [], stdout_mode="pipe")
        self.assertEqual(result.exit_code, 0, result)
        shown = dict(line.strip().split("=", 1) for line in result.stdout.splitlines()
                     if line.strip())
        self.assertEqual(shown, self.EXPECTED)


class ExportTable(wine_e2e.WineTestCase):
    def test_every_program_exports_all_operations_by_plain_name(self):
        exes = sorted(glob.glob(os.path.join(wine_e2e.win_build_dir(), "*.exe")))
        names = {os.path.basename(e) for e in exes}
        for program in ("ORV2GET.exe", "ORV2SET.exe", "ORV2PARAM.exe", "ORV2DUMP.exe"):
            self.assertIn(program, names)
        for exe in exes:
            with self.subTest(os.path.basename(exe)):
                dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", exe],
                                      capture_output=True, text=True, check=True).stdout
                table = dump.split("[Ordinal/Name Pointer] Table", 1)
                self.assertEqual(len(table), 2, "no export table")
                exported = set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)\s*$", table[1], re.M))
                for name in EXPORTS:
                    self.assertIn(name, exported)


if __name__ == "__main__":
    wine_e2e.main()
