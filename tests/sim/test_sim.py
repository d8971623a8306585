#!/usr/bin/env python3
"""Tests of orv2sim through its pseudo-terminal and its log, as the PC and the harness see it.

Usage: PYTHONPATH=tests/harness test_sim.py --sim PATH/orv2sim [unittest arguments]
       (or ORV2SIM=PATH)
"""

import calendar
import os
import random
import re
import subprocess
import sys
import tempfile
import time
import unittest

import sim_client
from sim_docs import documented_options, help_options
from sim_client import PAYLOAD_LENGTH, REPLY_LENGTH, TAGS, Sim, frame, hexline, packet

TIMED_LOG = re.compile(r"^\[(\d+)\.(\d+)\] (.*)$")


def timed(lines, pattern):
    """(seconds, text) of the log lines (written with --log-time) matching pattern."""
    found = []
    for line in lines:
        match = TIMED_LOG.match(line)
        if match and re.search(pattern, match.group(3)):
            found.append((int(match.group(1)) + int(match.group(2)) / 1e6, match.group(3)))
    return found


def le16(data, position):
    return data[position] | data[position + 1] << 8


def s16(data, position):
    value = le16(data, position)
    return value - 0x10000 if value & 0x8000 else value


def time_write(year, month, day, hour, minute, second, count, mask=0x18):
    return packet(0x50, {8: count, 9: count >> 8, 10: hour, 11: minute, 12: second, 13: day,
                         14: year, 15: year >> 8, 16: month, 17: mask, 18: 0x5A})



class SimTestCase(unittest.TestCase):
    def sim(self, *args, env=None):
        sim = Sim(*args, env=env)
        self.addCleanup(sim.cleanup)
        return sim

    def synced(self, *args, env=None):
        sim = self.sim(*args, env=env)
        sim.start_link()
        return sim


class AccessPointTest(SimTestCase):
    def test_every_command_answers_with_status_6_and_the_table_length(self):
        sim = self.sim()
        for code in sorted(REPLY_LENGTH):
            with self.subTest(code=hex(code)):
                reply = sim.command(code)
                self.assertEqual(len(reply), 3 + REPLY_LENGTH[code])
                self.assertEqual(reply[:3], bytes([0xFF, 6, 3 + REPLY_LENGTH[code]]))
                self.assertEqual(sim.drain(0.02), b"")
        sim.stop()
        self.assertIn("RX ff 01 04 00", sim.log())
        self.assertIn("TX ff 06 04 00", sim.log())

    def test_identifier_set_then_read_back_little_endian(self):
        sim = self.sim()
        self.assertEqual(sim.command(0x03, bytes([0x44, 0x33, 0x22, 0x11])),
                         bytes([0xFF, 6, 7, 0x44, 0x33, 0x22, 0x11]))
        self.assertEqual(sim.command(0x04), bytes([0xFF, 6, 7, 0x44, 0x33, 0x22, 0x11]))

    def test_send_data_frames_of_every_length(self):
        sim = self.sim()
        for size in (0, 1, 20, 28):
            with self.subTest(size=size):
                self.assertEqual(sim.command(0x47, bytes(range(size))), bytes([0xFF, 6, 3]))

    def test_fault_options(self):
        cases = [
            # (options, command, expected reply bytes)
            (["--ap-status", "0x07=5"], 0x07, bytes([0xFF, 5, 3])),
            (["--ap-silent", "0x00"], 0x00, b""),
            (["--ap-short", "0x01=2"], 0x01, bytes([0xFF, 6])),
            (["--ap-garbage", "0x00=3"], 0x00, bytes([0xA5, 0x5A, 0x3C, 0xFF, 6, 4, 0])),
            (["--ap-data", "0x00=2a"], 0x00, bytes([0xFF, 6, 4, 0x2A])),
            (["--ap-data", "0x08=01020304"], 0x08, bytes([0xFF, 6, 7, 1, 2, 3, 4])),
        ]
        for options, code, expected in cases:
            with self.subTest(options=options):
                sim = self.sim(*options)
                sim.write(frame(code, bytes(PAYLOAD_LENGTH[code])))
                self.assertEqual(sim.read(len(expected) + 1, timeout=0.3), expected)
                # The next command is answered normally.
                self.assertEqual(sim.command(0x06), bytes([0xFF, 6, 3]))

    def test_occurrence_selectors(self):
        sim = self.sim("--ap-status", "0x47=5@2", "--ap-silent", "0x00@3-", "--ap-short", "0x06=1@1-2")
        statuses = [sim.command(0x47, b"\x01")[1] for _ in range(3)]
        self.assertEqual(statuses, [6, 5, 6])
        answers = [sim.command(0x00, timeout=0.2) for _ in range(4)]
        self.assertEqual([len(a) for a in answers], [4, 4, 0, 0])
        shorts = [sim.command(0x06, timeout=0.2) for _ in range(3)]
        self.assertEqual(shorts, [b"\xff", b"\xff", bytes([0xFF, 6, 3])])

    def test_any_code_counts_every_frame(self):
        # The third frame of the run, whatever its code; the count runs over all codes.
        sim = self.sim("--ap-short", "any=1@3", "--ap-status", "any=5@5-")
        answers = [sim.command(code, timeout=0.2) for code in (0x00, 0x06, 0x06, 0x00, 0x06)]
        self.assertEqual(answers, [bytes([0xFF, 6, 4, 0]), bytes([0xFF, 6, 3]), b"\xff",
                                   bytes([0xFF, 6, 4, 0]), bytes([0xFF, 5, 3])])

    def test_refused_link_start_starts_nothing(self):
        sim = self.sim("--ap-status", "0x07=5@1")
        self.assertEqual(sim.command(0x07), bytes([0xFF, 5, 3]))
        sim.send(packet(0x40))
        self.assertIsNotNone(sim.wait_log("EVENT lost 0x40 no-link"))
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 0]))

    def test_refused_read_keeps_the_reply_queued(self):
        sim = self.synced("--ap-status", "0x33=9@1")
        sim.send(packet(0x40))
        self.assertIsNotNone(sim.wait_log("^WATCH-TX 40"))
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 1]))
        self.assertEqual(sim.command(0x33), bytes([0xFF, 9, 22]) + bytes(19))
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 1]))
        self.assertEqual(sim.command(0x33)[3 + 18], 0x5A)
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 0]))

    def test_delayed_reply_is_never_early_and_later_frames_wait(self):
        sim = self.sim("--log-time", "--ap-delay-ms", "0x00=150@1")
        sim.write(frame(0x00, b"\x00") + frame(0x06))
        self.assertEqual(sim.read(7, timeout=3), bytes([0xFF, 6, 4, 0, 0xFF, 6, 3]))
        self.assertIsNotNone(sim.wait_log(r"\] TX ff 06 03$"))  # a reply goes out before its log line
        lines = sim.log()
        rx = timed(lines, r"^RX ff 00 04 00")[0][0]
        tx = timed(lines, r"^TX ff 06 04 00")[0][0]
        self.assertGreaterEqual(tx - rx, 0.150)
        # The late reply is logged as such, just before it goes out.
        order = [text for _, text in timed(lines, r"^(RX|TX|EVENT late-ap-reply)")]
        self.assertEqual(order, ["RX ff 00 04 00", "EVENT late-ap-reply 0x00 ms=150",
                                 "TX ff 06 04 00", "RX ff 06 03", "TX ff 06 03"])

    def test_vanish_after_frames(self):
        sim = self.sim("--vanish-after", "2")
        self.assertEqual(len(sim.command(0x00)), 4)
        self.assertEqual(len(sim.command(0x00)), 4)
        self.assertIsNotNone(sim.wait_log("^EVENT vanish$"))
        self.assertFalse(os.path.lexists(sim.link))
        with self.assertRaises(OSError):
            sim.write(frame(0x00, b"\x00"))
            sim.read(4, timeout=0.2) or os.read(sim.fd, 1)
        self.assertIsNone(sim.proc.poll())  # still running until told to stop
        self.assertEqual(sim.stop(), 0)
        self.assertTrue(sim.log()[-1].startswith("TRUTH final "))


class FrameParserTest(SimTestCase):
    def test_junk_before_a_frame_is_skipped(self):
        cases = [
            b"\x00\x12\x34",              # no 0xFF at all
            b"\xff\xff\xff",              # start bytes without a sane header
            b"\xff\x99\x03",              # unknown command code
            b"\xff\x31\x05",              # known code, wrong length
            b"\xff\x47\x40",              # variable length beyond 31
            b"\xff\x00\x04",              # a frame start cut short, then a new frame
        ]
        for junk in cases:
            with self.subTest(junk=junk.hex()):
                sim = self.sim()
                sim.write(junk)
                if junk == b"\xff\x00\x04":
                    time.sleep(0.25)  # the stalled partial frame is dropped after 100 ms
                self.assertEqual(sim.command(0x01), bytes([0xFF, 6, 4, 0]))
                self.assertTrue(sim.lines_starting("EVENT junk "))

    def test_frame_split_over_several_writes(self):
        sim = self.sim()
        whole = frame(0x03, bytes([1, 2, 3, 4]))
        for byte in whole:
            sim.write(bytes([byte]))
            time.sleep(0.005)
        self.assertEqual(sim.read(7), bytes([0xFF, 6, 7, 1, 2, 3, 4]))
        self.assertFalse(sim.lines_starting("EVENT junk"))

    def test_back_to_back_frames_in_one_write(self):
        sim = self.sim()
        sim.write(frame(0x01, b"\x00") + frame(0x07) + frame(0x32))
        self.assertEqual(sim.read(11), bytes([0xFF, 6, 4, 0, 0xFF, 6, 3, 0xFF, 6, 4, 0]))

    def test_random_bytes_never_stop_it(self):
        sim = self.synced()
        generator = random.Random(20260101)
        for _ in range(40):
            sim.write(bytes(generator.randrange(256) for _ in range(generator.randrange(1, 600))))
        time.sleep(0.2)
        sim.drain(0.1)
        # Whatever the junk left half-parsed expires, then the port works again.
        time.sleep(0.25)
        sim.drain(0.05)
        self.assertEqual(sim.command(0x01), bytes([0xFF, 6, 4, 0]))
        self.assertIsNone(sim.proc.poll())

    def test_random_well_formed_frames_and_requests(self):
        # Every command and every watch request with random contents: the simulator (built with
        # the sanitizers) must keep answering whatever the fields hold.
        sim = self.synced("--ap-short", "0x41=1", "--ap-garbage", "0x48=2")
        generator = random.Random(7)
        codes = sorted(PAYLOAD_LENGTH)
        # (0x07 ends sync mode; it comes last.)
        requests = [0x02, 0x05, 0x40, 0x41, 0x42, 0x43, 0x44, 0x50, 0x51, 0x52, 0x53, 0x99]
        for _ in range(600):
            code = 0x31 if generator.random() < 0.5 else generator.choice(codes)
            size = PAYLOAD_LENGTH[code] if code != 0x47 else generator.randrange(29)
            payload = bytes(generator.randrange(256) for _ in range(size))
            if code == 0x31:
                payload = bytes([generator.choice(requests)]) + payload[1:]
            if code in (0x01, 0x09):
                continue  # keep the link up so the requests reach the watch
            sim.write(frame(code, payload))
            sim.drain(0.002)
        sim.send(packet(0x07))
        self.assertIsNotNone(sim.wait_log("^EVENT sync-end$"))
        sim.drain(0.05)
        self.assertEqual(sim.command(0x01), bytes([0xFF, 6, 4, 0]))
        self.assertIsNone(sim.proc.poll())
        self.assertGreater(len(sim.lines_starting("WATCH-RX ")), 100)

    def test_reopened_port_keeps_working(self):
        sim = self.sim()
        for _ in range(3):
            self.assertEqual(sim.command(0x00), bytes([0xFF, 6, 4, 0]))
            sim.close_port()
            sim.open_port()
        self.assertEqual(sim.command(0x00), bytes([0xFF, 6, 4, 0]))


class SyncModeTest(SimTestCase):
    def test_information_blocks_and_tags(self):
        sim = self.synced()
        for block in range(5):
            with self.subTest(block=block):
                reply = sim.exchange(packet(0x40 + block))
                self.assertIsNotNone(reply)
                self.assertEqual(reply[0], 0x40 + block)
                self.assertEqual(reply[18], TAGS[block])
        extra3 = sim.exchange(packet(0x43))
        self.assertEqual(extra3[12], 0xCC)
        self.assertEqual(extra3[13] & 0x10, 0)

    def test_firmware_settings_and_given_blocks(self):
        block = "01" * 19
        sim = self.synced("--extra3", block, "--firmware-kind", "0x33", "--table-type", "2",
                          "--extra0", "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff 00 11")
        extra3 = sim.exchange(packet(0x43))
        self.assertEqual(extra3[1:12], bytes([1] * 11))
        self.assertEqual(extra3[12], 0x33)
        self.assertEqual(extra3[13], 0x11)
        self.assertEqual(extra3[18], 0x5C)  # tag forced
        extra0 = sim.exchange(packet(0x40))
        self.assertEqual(extra0[1:18], bytes.fromhex("1122334455667788 99aabbccddeeff0011"))
        self.assertEqual(extra0[18], 0x5A)

    def test_buffer_status_and_empty_read(self):
        sim = self.synced()
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 0]))
        self.assertEqual(sim.command(0x33), bytes([0xFF, 6, 22]) + bytes(19))

    def test_replies_queue_in_order(self):
        sim = self.synced()
        for code in (0x40, 0x41, 0x42):
            sim.send(packet(code))
        self.assertIsNotNone(sim.wait_log("^WATCH-TX 42"))
        self.assertEqual([r[0] for r in sim.replies()], [0x40, 0x41, 0x42])

    def test_end_sync_request_is_not_answered_and_ends_sync_mode(self):
        sim = self.synced()
        sim.send(packet(0x07))
        self.assertIsNotNone(sim.wait_log("^EVENT sync-end$"))
        sim.send(packet(0x40))
        self.assertIsNotNone(sim.wait_log("EVENT lost 0x40 not-in-sync"))
        self.assertEqual(sim.replies(0.1), [])
        # The next link session starts sync mode again.
        sim.start_link()
        self.assertIsNotNone(sim.exchange(packet(0x40)))

    def test_watch_faults(self):
        cases = [
            # (options, replies expected to the first five 0x40 reads: tag or None)
            ([], [0x5A] * 5),
            (["--no-sync"], [None] * 5),
            (["--stop-after", "2"], [0x5A, 0x5A, None, None, None]),
            (["--silent-first", "0x40=4"], [None, None, None, None, 0x5A]),
            (["--wrong-tag-first", "2"], [0x5B, 0x5B, 0x5A, 0x5A, 0x5A]),
            (["--wrong-tag-first", "0x41=2"], [0x5A] * 5),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                sim = self.synced(*options)
                tags = []
                for _ in expected:
                    reply = sim.exchange(packet(0x40), timeout=0.15)
                    tags.append(None if reply is None else reply[18])
                self.assertEqual(tags, expected)

    def test_session_counts_start_again_with_each_link(self):
        sim = self.synced("--wrong-tag-first", "1")
        self.assertEqual(sim.exchange(packet(0x40))[18], 0x5B)
        self.assertEqual(sim.exchange(packet(0x40))[18], 0x5A)
        sim.start_link()
        self.assertEqual(sim.exchange(packet(0x40))[18], 0x5B)

    def test_sync_delay(self):
        sim = self.sim("--sync-delay-ms", "300", "--log-time")
        sim.start_link()
        self.assertIsNotNone(sim.wait_log("EVENT sync-start"))
        lines = sim.log()
        start = timed(lines, "^EVENT link-start")[0][0]
        joined = timed(lines, "^EVENT sync-start")[0][0]
        self.assertGreaterEqual(joined - start, 0.300)

    def test_radio_delays_are_never_shorter_than_set(self):
        sim = self.synced("--radio-to-watch-ms", "20", "--radio-to-pc-ms", "30", "--log-time")
        self.assertIsNotNone(sim.exchange(packet(0x40)))
        lines = sim.log()
        sent = timed(lines, r"^RX ff 31 16 40")[0][0]
        heard = timed(lines, r"^WATCH-RX 40")[0][0]
        queued = timed(lines, r"^WATCH-TX 40")[0][0]
        self.assertGreaterEqual(heard - sent, 0.020)
        self.assertGreaterEqual(queued - heard, 0.030)

    def test_late_replies_by_request_and_occurrence(self):
        sim = self.synced("--late-reply", "0x40=400@2", "--log-time")
        self.assertIsNotNone(sim.exchange(packet(0x40), timeout=0.2))
        self.assertIsNone(sim.exchange(packet(0x40), timeout=0.2))
        late = sim.poll_reply(2.0)  # the second read's reply comes after all
        self.assertEqual((late[0], late[18]), (0x40, 0x5A))
        self.assertIsNotNone(sim.exchange(packet(0x40), timeout=0.2))
        self.assertIsNotNone(sim.exchange(packet(0x41), timeout=0.2))
        lines = sim.log()
        heard = timed(lines, r"^WATCH-RX 40")[1][0]
        queued = timed(lines, r"^WATCH-TX 40")[1][0]
        self.assertGreaterEqual(queued - heard, 0.402)
        self.assertEqual(len(timed(lines, r"^EVENT late-reply 0x40 ms=400\.000$")), 1)

    def test_replies_after_link_stop_are_dropped(self):
        sim = self.synced("--radio-to-pc-ms", "300")
        sim.send(packet(0x40))
        self.assertIsNotNone(sim.wait_log("^WATCH-RX 40"))
        self.assertEqual(sim.command(0x09), bytes([0xFF, 6, 3]))
        self.assertIsNotNone(sim.wait_log("EVENT dropped-reply 0x40 link-down"))
        self.assertEqual(sim.command(0x32), bytes([0xFF, 6, 4, 0]))


class TimeSampleTest(SimTestCase):
    def sample_ms(self, reply, position):
        return (le16(reply, position) & 0x7FFF) * 1000 // 32768

    def test_sub_second_position_follows_the_firmware_kind(self):
        for kind, position, other in ((0xCC, 14, 8), (0x12, 8, 14)):
            with self.subTest(kind=kind):
                sim = self.synced("--firmware-kind", hex(kind))
                reply = sim.exchange(packet(0x02))
                count = le16(reply, position)
                decoy = le16(reply, other)
                self.assertLess(count, 0x8000)
                self.assertEqual(decoy, (count + 0x4000) & 0x7FFF)

    def test_sample_reads_host_local_time_plus_offset(self):
        cases = [
            ("UTC", ["--offset-ms", "250"], 250.0),
            ("Asia/Kolkata", [], 0.0),
            ("America/St_Johns", ["--offset-ms", "-1500"], -1500.0),
            ("Asia/Kathmandu", ["--offset-hours", "1", "--offset-ms", "-37"], 3600000.0 - 37),
        ]
        for zone, options, truth in cases:
            with self.subTest(zone=zone):
                sim = self.synced(*options, env={"TZ": zone})
                before = time.time()
                reply = sim.exchange(packet(0x02))
                after = time.time()
                # The truth is the configured offset exactly (no drift).
                self.assertEqual(sim.lines_starting("TRUTH "), ["TRUTH %.3f" % truth])
                # The reading is the zone's local time plus the offset: compare the full
                # calendar reading (hour, day, month, year in bytes 4..7) with this host's.
                saved = os.environ.get("TZ")
                os.environ["TZ"] = zone
                time.tzset()
                try:
                    local = time.localtime(before)
                    offset_local = calendar.timegm(local) + (before % 1) + truth / 1000
                finally:
                    if saved is None:
                        del os.environ["TZ"]
                    else:
                        os.environ["TZ"] = saved
                    time.tzset()
                watch = calendar.timegm((2000 + reply[7], reply[6], reply[5], reply[4], reply[2],
                                         reply[3], 0, 0, 0)) + self.sample_ms(reply, 14) / 1000
                self.assertGreaterEqual(watch, offset_local - 0.002)
                self.assertLessEqual(watch, offset_local + (after - before) + 0.002)

    def test_sample_markers_irq_err_and_high_bit(self):
        sim = self.synced("--no-sample", "2,4-5", "--irq-err", "7,3=200", "--subsec-flag", "6")
        replies = [sim.exchange(packet(0x02)) for _ in range(6)]
        self.assertEqual([r[1] for r in replies], [0, 0x55, 0, 0x55, 0x55, 0])
        self.assertEqual([r[18] for r in replies], [7, 7, 200, 7, 7, 7])
        self.assertEqual([le16(r, 14) >> 15 for r in replies], [0, 0, 0, 0, 0, 1])
        self.assertEqual(len(sim.lines_starting("TRUTH ")), 6)

    def test_endless_no_sample(self):
        sim = self.synced("--no-sample", "1-")
        self.assertEqual([sim.exchange(packet(0x02))[1] for _ in range(5)], [0x55] * 5)

    def test_rate_error_makes_the_truth_drift(self):
        sim = self.synced("--rate-ppm", "100000")  # 10 %: visible within a short test
        first = sim.exchange(packet(0x02))
        time.sleep(0.2)
        second = sim.exchange(packet(0x02))
        self.assertIsNotNone(first)
        self.assertIsNotNone(second)
        truths = [float(line.split()[1]) for line in sim.lines_starting("TRUTH ")]
        self.assertGreater(truths[1], truths[0] + 10)


class WriteTest(SimTestCase):
    def test_time_write_sets_the_clock_and_is_acknowledged(self):
        sim = self.synced()
        reply = sim.exchange(time_write(2031, 2, 3, 4, 5, 6, 8192))
        self.assertIsNotNone(reply)
        self.assertEqual((reply[0], reply[18]), (0x50, 0x5A))
        self.assertIn("EVENT set-time 2031-02-03 04:05:06 sub=8192 (250.000 ms) mask=0x18", sim.log())
        self.assertIn("EVENT clock-set 2031-02-03 04:05:06.250000", sim.log())
        lines = sim.log()
        truth = float(lines[lines.index("EVENT clock-set 2031-02-03 04:05:06.250000") + 1].split()[1])
        expected = (calendar.timegm((2031, 2, 3, 4, 5, 6)) + 0.25 - time.time()) * 1000
        self.assertLess(abs(truth - expected), 5000)
        sample = sim.exchange(packet(0x02))
        self.assertEqual((sample[4], sample[5], sample[6], sample[7]), (4, 3, 2, 31))

    def test_time_write_carried_fields_partial_masks_and_refusals(self):
        cases = [
            # (write, expected EVENT after set-time)
            (time_write(2030, 12, 31, 23, 59, 59, 32767), "EVENT clock-set 2030-12-31 23:59:59.999969"),
            (time_write(2030, 2, 29, 0, 0, 0, 0), "EVENT set-time-invalid"),
            (time_write(2030, 13, 1, 0, 0, 0, 0), "EVENT set-time-invalid"),
            (time_write(2030, 1, 1, 24, 0, 0, 0), "EVENT set-time-invalid"),
            (time_write(2030, 1, 1, 0, 0, 0, 0x8000), "EVENT set-time-invalid"),
            (time_write(0, 0, 0, 7, 8, 9, 0, mask=0x08), "EVENT clock-set ....-..-.. 07:08:09.000000"),
        ]
        for write, expected in cases:
            with self.subTest(expected=expected):
                sim = self.synced()
                sim.exchange(write)
                self.assertIsNotNone(sim.wait_log("^" + expected + "$", timeout=1))
                if "invalid" in expected:
                    self.assertFalse(sim.lines_starting("EVENT clock-set"))
                    self.assertFalse(sim.lines_starting("TRUTH "))

    def test_time_write_processing_delay(self):
        sim = self.synced("--process-delay-ms", "120", "--log-time")
        self.assertIsNotNone(sim.exchange(time_write(2031, 2, 3, 4, 5, 6, 0)))
        lines = sim.log()
        heard = timed(lines, r"^WATCH-RX 50")[0][0]
        applied = timed(lines, r"^EVENT clock-set")[0][0]
        acked = timed(lines, r"^WATCH-TX 50")[0][0]
        self.assertGreaterEqual(applied - heard, 0.120)
        self.assertGreaterEqual(acked, applied)

    def test_ignored_time_write_is_answered_but_keeps_the_clock(self):
        sim = self.synced("--ignore-write", "time", "--offset-ms", "4998")
        self.assertEqual(sim.exchange(time_write(2031, 2, 3, 4, 5, 6, 0))[0], 0x50)
        self.assertTrue(sim.lines_starting("EVENT set-time 2031-02-03 04:05:06 sub=0 (0.000 ms) mask=0x18 ignored"))
        self.assertFalse(sim.lines_starting("EVENT clock-set"))
        sim.exchange(packet(0x02))
        self.assertEqual(sim.lines_starting("TRUTH "), ["TRUTH 4998.000"])

    def tempoff_write(self, value):
        return packet(0x50, {6: value, 7: value >> 8, 17: 0x04, 18: 0x5A})

    def test_temperature_offset_write_and_read_back(self):
        for options, expected in (([], -25), (["--ignore-write", "tempoff"], -12)):
            with self.subTest(options=options):
                sim = self.synced(*options)
                write = self.tempoff_write(-25)
                sim.send(write)
                readback = bytes([0x40]) + write[1:]
                reply = sim.exchange(readback)  # the write itself is not answered
                self.assertEqual(reply[0], 0x40)
                self.assertEqual(s16(reply, 6), expected)
                self.assertEqual(sim.replies(0.1), [])
                self.assertTrue(sim.lines_starting("EVENT tempoff -25"))

    def heq1_write(self, temp_offset, a, b, c, inhibition, mask=0x3E):
        data = bytearray(packet(0x51, {17: mask, 18: 0xA5}))
        data[2:4] = temp_offset.to_bytes(2, "little", signed=True)
        data[4:8] = a.to_bytes(4, "little", signed=True)
        data[8:12] = b.to_bytes(4, "little", signed=True)
        data[12:16] = c.to_bytes(4, "little", signed=True)
        data[16] = inhibition & 0xFF
        return bytes(data)

    def heq2_write(self, t2_b, t2_a5, tc_flags, mask=0x1C):
        data = bytearray(packet(0x52, {16: tc_flags, 17: mask, 18: 0xC5}))
        data[12:14] = t2_b.to_bytes(2, "little", signed=True)
        data[14:16] = t2_a5.to_bytes(2, "little", signed=True)
        return bytes(data)

    def test_heq_writes_are_stored_by_mask_and_read_back(self):
        sim = self.synced()
        write1 = self.heq1_write(-300, 70000, -5, 123456789, -56)
        sim.send(write1)
        reply = sim.exchange(bytes([0x41]) + write1[1:])
        self.assertEqual(reply[2:17], write1[2:17])
        self.assertEqual(reply[18], 0xA5)
        write2 = self.heq2_write(-2, 513, 0x81)
        sim.send(write2)
        reply = sim.exchange(bytes([0x42]) + write2[1:])
        self.assertEqual(reply[12:17], write2[12:17])
        self.assertEqual(reply[1:4], bytes([0x04, 0x0C, 0xFE]))  # zone bytes untouched
        self.assertEqual(sim.replies(0.1), [])
        self.assertIn("EVENT extra1 heq_temp_offset=-300 heq_a=70000 heq_b=-5 heq_c=123456789 "
                      "inhibition_correction=-56 mask=0x3e", sim.log())
        self.assertIn("EVENT extra2 T2_b=-2 T2_a5=513 TC_flags=129 mask=0x1c", sim.log())

    def test_partial_masks_take_only_their_fields(self):
        sim = self.synced()
        sim.send(self.heq1_write(1, 2, 3, 4, 5, mask=0x02 | 0x20))
        reply = sim.exchange(packet(0x41))
        self.assertEqual(s16(reply, 2), 1)
        self.assertEqual(reply[4:8], (-1200).to_bytes(4, "little", signed=True))
        self.assertEqual(reply[16], 5)
        sim.send(self.heq2_write(9, 9, 9, mask=0x10))
        reply = sim.exchange(packet(0x42))
        self.assertEqual((s16(reply, 12), s16(reply, 14), reply[16]), (-150, 300, 9))

    def test_zone_write_is_acknowledged_and_stored_by_mask(self):
        cases = [
            (0x20 | 0x40 | 0x80, bytes([0xEA, 0x03, 0xFF])),
            (0x40, bytes([0x04, 0x03, 0xFE])),
            (0x20 | 0x40, bytes([0xEA, 0x03, 0xFE])),
        ]
        for mask, expected in cases:
            with self.subTest(mask=hex(mask)):
                sim = self.synced()
                write = packet(0x52, {1: 0xEA, 2: 3, 3: 0xFF, 17: mask, 18: 0xC5})
                ack = sim.exchange(write)
                self.assertEqual(ack[0], 0x52)
                self.assertEqual(ack[1:4], expected)
                self.assertTrue(sim.lines_starting("EVENT zone offset=-22 row=3 dst=-1 mask=0x%02x" % mask))
                self.assertEqual(sim.exchange(packet(0x42))[1:4], expected)

    def test_write_faults(self):
        cases = [
            # (options, write maker, read-back code, expect a reply, fields keep their old value)
            (["--ignore-write", "0x51"], "heq1", 0x41, True, True),
            (["--ignore-write", "0x52"], "heq2", 0x42, True, True),
            (["--no-readback", "0x41"], "heq1", 0x41, False, None),
            (["--no-readback", "0x42"], "heq2", 0x42, False, None),
            (["--write-ack", "all"], "heq1", 0x41, True, False),
        ]
        for options, kind, code, replies, unchanged in cases:
            with self.subTest(options=options):
                sim = self.synced(*options)
                write = self.heq1_write(7, 7, 7, 7, 7) if kind == "heq1" else self.heq2_write(7, 7, 7)
                before = sim.exchange(packet(code))
                sim.send(write)
                reply = sim.exchange(bytes([code]) + write[1:], timeout=0.3)
                self.assertEqual(reply is not None, replies)
                if reply is not None:
                    self.assertEqual(reply[1:18] == before[1:18], unchanged)
                ignored = [line for line in sim.lines_starting("EVENT extra") if line.endswith(" ignored")]
                self.assertEqual(bool(ignored), options[0] == "--ignore-write")

    def zone_write(self, mask=0xE0):
        return packet(0x52, {1: 0xEA, 2: 3, 3: 0xFF, 17: mask, 18: 0xC5})

    def test_every_write_answered_with_nothing_an_ack_or_its_block(self):
        writes = [
            # (name, write, the block it changes)
            ("time", time_write(2031, 2, 3, 4, 5, 6, 0), 0x40),
            ("tempoff", self.tempoff_write(-25), 0x40),
            ("heq1", self.heq1_write(-300, 70000, -5, 123456789, -56), 0x41),
            ("heq2", self.heq2_write(-2, 513, 0x81), 0x42),
            ("zone", self.zone_write(), 0x42),
        ]
        for reply_kind in ("none", "ack", "block"):
            sim = self.synced("--write-reply", "all=" + reply_kind)
            for name, write, block in writes:
                with self.subTest(reply=reply_kind, write=name):
                    sim.send(write)
                    replies = sim.replies(0.15)
                    stored = sim.exchange(packet(block))
                    self.assertEqual((stored[0], stored[18]), (block, TAGS[block - 0x40]))
                    expected = {
                        "none": [],
                        "ack": [bytes([write[0]]) + bytes(16) + bytes([write[17], 0])],
                        "block": [bytes([write[0]]) + stored[1:]],
                    }[reply_kind]
                    self.assertEqual(replies, expected)
        self.assertEqual(len(sim.lines_starting("EVENT clock-set ")), 1)

    def test_write_reply_by_kind_and_for_mixed_masks(self):
        sim = self.synced("--write-ack", "none", "--write-reply", "tempoff=ack, zone=block",
                          "--write-reply", "0x51=ack")
        cases = [
            # (write, byte 0 and tag of the reply, or None for no reply)
            (time_write(2031, 2, 3, 4, 5, 6, 0), None),
            (self.tempoff_write(3), (0x50, 0)),
            (time_write(2031, 2, 3, 4, 5, 6, 0, mask=0x1C), (0x50, 0)),  # strongest: the ack
            (self.heq1_write(1, 2, 3, 4, 5), (0x51, 0)),
            (self.heq2_write(1, 2, 3), None),
            (self.zone_write(mask=0xFC), (0x52, 0xC5)),
            (self.zone_write(mask=0x00), None),  # no field: the weakest of zone and heq2
        ]
        for write, expected in cases:
            with self.subTest(write=hexline(write)):
                sim.send(write)
                replies = sim.replies(0.15)
                self.assertEqual([(r[0], r[18]) for r in replies], [expected] if expected else [])

    def test_flash_and_reset(self):
        sim = self.synced()
        flashed = self.heq1_write(11, 22, 33, 44, 55)
        sim.send(flashed)
        sim.send(packet(0x53, {1: 0x01, 17: 0x04, 18: 0x5C}))
        self.assertIsNotNone(sim.wait_log("^EVENT flash$"))
        sim.send(self.heq1_write(99, 99, 99, 99, 99))
        self.assertEqual(s16(sim.exchange(packet(0x41)), 2), 99)
        sim.send(packet(0x53, {1: 0xA5, 17: 0x04, 18: 0x5C}))
        self.assertIsNotNone(sim.wait_log("^EVENT watch-reset$"))
        self.assertEqual(sim.replies(0.1), [])
        sim.send(packet(0x40))
        self.assertIsNotNone(sim.wait_log("EVENT lost 0x40 not-in-sync"))  # reset left sync mode
        sim.start_link()
        self.assertEqual(sim.exchange(packet(0x41))[2:17], flashed[2:17])
        self.assertEqual(len(sim.lines_starting("EVENT store-fields ")), 2)


class MemoryTest(SimTestCase):
    def read_request(self, group):
        first = 0x980 + 8 * group
        data = bytearray([0x05, first >> 8, first & 0xFF])
        for i in range(8):
            data += bytes([(first + i) >> 8, (first + i) & 0xFF])
        return bytes(data)

    def lines(self, sim, group):
        sim.send(self.read_request(group))
        return [(r[1] << 8 | r[2]) - 0x980 - 8 * group for r in sim.replies(0.2)]

    def test_default_contents(self):
        sim = self.synced()
        sim.send(self.read_request(5))
        replies = sim.replies(0.2)
        self.assertEqual(len(replies), 8)
        for i, reply in enumerate(replies):
            index = 0x980 + 40 + i
            self.assertEqual(reply[:3], bytes([0x05, index >> 8, index & 0xFF]))
            expected = bytes([index >> 8, index & 0xFF]) + bytes((16 * (40 + i) + j) & 0xFF for j in range(2, 16))
            self.assertEqual(reply[3:], expected)

    def test_line_faults(self):
        cases = [
            # (options, group, [lines of send 1], [lines of send 2])
            ([], 0, list(range(8)), list(range(8))),
            (["--mem-drop", "0:3:1"], 0, [0, 1, 2, 4, 5, 6, 7], list(range(8))),
            (["--mem-drop", "2:0"], 2, list(range(1, 8)), list(range(1, 8))),
            (["--mem-drop", "1:*:1"], 1, [], list(range(8))),
            (["--mem-duplicate", "0:1:2"], 0, list(range(8)), [0, 1, 1, 2, 3, 4, 5, 6, 7]),
            (["--mem-order", "0:1:312"], 0, [3, 1, 2, 0, 4, 5, 6, 7], list(range(8))),
            (["--mem-order", "4:*:76543210"], 4, list(range(7, -1, -1)), list(range(7, -1, -1))),
        ]
        for options, group, first, second in cases:
            with self.subTest(options=options):
                sim = self.synced(*options)
                self.assertEqual(self.lines(sim, group), first)
                self.assertEqual(self.lines(sim, group), second)

    def test_late_line_arrives_with_the_next_request(self):
        sim = self.synced("--mem-late", "0:6:1")
        self.assertEqual(self.lines(sim, 0), list(range(8)))
        sim.send(self.read_request(1))
        indexes = [r[1] << 8 | r[2] for r in sim.replies(0.2)]
        self.assertEqual(indexes, [0x988, 0x986] + list(range(0x989, 0x990)))

    def test_memory_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as source:
            source.write("# two placed lines and one that follows\n")
            source.write("1810:  " + " ".join("%02x" % i for i in range(16)) + "\n")
            source.write("ff ee dd cc bb aa 99 88 77 66 55 44 33 22 11 00\n")
            source.write("1af0: 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42 42\n")
        self.addCleanup(os.unlink, source.name)
        sim = self.synced("--memory-file", source.name)
        sim.send(self.read_request(0))
        replies = {r[1] << 8 | r[2]: r[3:] for r in sim.replies(0.2)}
        self.assertEqual(replies[0x981], bytes(range(16)))
        self.assertEqual(replies[0x982], bytes(range(255, -1, -17)))
        self.assertEqual(replies[0x980][:2], bytes([0x09, 0x80]))  # default pattern kept
        sim.send(self.read_request(5))
        replies = {r[1] << 8 | r[2]: r[3:] for r in sim.replies(0.2)}
        self.assertEqual(replies[0x9AF], bytes([0x42] * 16))


class ProcessTest(SimTestCase):
    def run_sim(self, *args, timeout=10):
        return subprocess.run([sim_client.SIM_PATH] + list(args), capture_output=True, timeout=timeout)

    def test_bad_options_are_refused_with_their_name(self):
        cases = [
            ["--no-such-option"],
            ["--ap-status", "0x99=5"],
            ["--ap-status", "0x07"],
            ["--ap-garbage", "0x00=65"],
            ["--ap-data", "0x00=0102"],
            ["--extra0", "00 11"],
            ["--table-type", "3"],
            ["--mem-drop", "6:0"],
            ["--mem-order", "0:1:99"],
            ["--no-sample", "0"],
            ["--max-seconds", "0"],
            ["--offset-ms", "abc"],
            ["--write-ack", "some"],
            ["--write-reply", "time=maybe"],
            ["--write-reply", "clock=ack"],
            ["--late-reply", "0x40"],
            ["--late-reply", "0x40=60001"],
            ["--ignore-write", "0x53"],
            ["--radio-to-pc-ms", "-1"],
            ["--memory-file", "/nonexistent/file"],
            ["positional"],
        ]
        for args in cases:
            with self.subTest(args=args):
                result = self.run_sim(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(args[0].lstrip("-").split("=")[0], result.stderr.decode())

    def test_a_file_without_end_or_with_too_many_lines_is_refused(self):
        # A device without line ends, or more lines than any file of options or memory lines
        # has, is refused with the file's name, never read for ever.
        with tempfile.TemporaryDirectory() as directory:
            many = os.path.join(directory, "many-lines")
            with open(many, "w") as lines:
                lines.write("\n" * 100001)
            for option in ("--scenario", "--memory-file"):
                for path in ("/dev/zero", many):
                    with self.subTest(option=option, path=path):
                        result = self.run_sim(option, path, "--max-seconds", "5", timeout=60)
                        self.assertEqual(result.returncode, 2, result)
                        self.assertEqual(result.stderr.decode(),
                                         "orv2sim: %s: %s is too large\n" % (option, path))

    def test_help_lists_the_options_the_docs_list(self):
        result = self.run_sim("--help")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(help_options(result.stdout.decode()), documented_options("orv2sim"))

    def test_help_lists_what_a_newcomer_needs_before_the_faults(self):
        names = list(help_options(self.run_sim("--help").stdout.decode()))
        first_fault = names.index("ap-status")
        for name in ("pty-link", "offset-ms", "rate-ppm", "no-sync", "max-seconds", "version"):
            with self.subTest(name):
                self.assertLess(names.index(name), first_fault, names)

    def test_version_names_the_suites_version_and_opens_nothing(self):
        result = self.run_sim("--version", "--pty-link", "/nonexistent/com1")
        self.assertEqual(result.returncode, 0, result)
        self.assertRegex(result.stdout.decode(), r"^orv2sim \(ORV2 watch tools\) \d+\.\d+\.\d+\n$")
        self.assertEqual(result.stderr, b"")

    def test_scenario_file_and_override(self):
        with tempfile.NamedTemporaryFile("w", suffix=".scn", delete=False) as scenario:
            scenario.write("# a scenario\noffset-ms = 1234   # ahead\nfirmware-kind=0x12\nlog-time=0\n"
                           "wrong-tag-first=1\n")
        self.addCleanup(os.unlink, scenario.name)
        sim = self.synced("--scenario", scenario.name, "--offset-ms", "-20")
        self.assertEqual(sim.exchange(packet(0x43))[18], 0x5D)
        self.assertEqual(sim.exchange(packet(0x43))[12], 0x12)
        sim.exchange(packet(0x02))
        self.assertEqual(sim.lines_starting("TRUTH "), ["TRUTH -20.000"])

    def test_max_seconds_ends_it_and_removes_the_link(self):
        with tempfile.TemporaryDirectory() as directory:
            link = os.path.join(directory, "com9")
            log = os.path.join(directory, "log")
            result = self.run_sim("--pty-link", link, "--log", log, "--max-seconds", "0.3",
                                  "--offset-ms", "5")
            self.assertEqual(result.returncode, 0)
            self.assertFalse(os.path.lexists(link))
            with open(log) as lines:
                text = lines.read().splitlines()
            self.assertEqual(text[-2:], ["EVENT exit reason=max-seconds", "TRUTH final 5.000"])
            # Said when it starts and when it stops, so that it never vanishes unannounced.
            said = result.stderr.decode().splitlines()
            self.assertEqual(said[1:], [
                "orv2sim: it stops by itself after 0.3 s (--max-seconds S sets another)",
                "orv2sim: stopped after 0.3 s (--max-seconds)"])

    def test_refuses_to_replace_a_regular_file(self):
        with tempfile.TemporaryDirectory() as directory:
            path = os.path.join(directory, "com1")
            with open(path, "w") as existing:
                existing.write("keep")
            result = self.run_sim("--pty-link", path, "--max-seconds", "1")
            self.assertEqual(result.returncode, 2)
            with open(path) as existing:
                self.assertEqual(existing.read(), "keep")

    def test_ready_file_and_links(self):
        sim = self.sim()
        self.assertEqual(int(sim.ready_lines[0]), sim.proc.pid)
        self.assertEqual(os.readlink(sim.link), sim.ready_lines[1])
        # A stale link from an earlier run is replaced.
        stale = os.path.join(sim.dir.name, "com7")
        os.symlink("/dev/null", stale)
        second = Sim(link=stale)
        self.addCleanup(second.cleanup)
        self.assertEqual(os.readlink(stale), second.ready_lines[1])
        # A simulator that lost its link to a newer one leaves the newer one in place.
        os.symlink(sim.ready_lines[1], stale + ".new")
        os.replace(stale + ".new", stale)
        self.assertEqual(second.stop(), 0)
        self.assertEqual(os.readlink(stale), sim.ready_lines[1])

    def test_a_link_a_live_simulator_holds_is_refused(self):
        first = self.sim()
        result = self.run_sim("--pty-link", first.link, "--max-seconds", "5")
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(result.stderr.decode(), "orv2sim: %s is the link of another orv2sim, "
                         "still running (process %d): stop that one first, or give another "
                         "--pty-link\n" % (first.link, first.proc.pid))
        # The first keeps its link and its port.
        self.assertEqual(os.readlink(first.link), first.ready_lines[1])
        self.assertEqual(first.command(0x00), bytes([0xFF, 6, 4, 0]))
        # Once it ended, the path is free again.
        self.assertEqual(first.stop(), 0)
        result = self.run_sim("--pty-link", first.link, "--max-seconds", "0.1")
        self.assertEqual(result.returncode, 0, result)

    def test_sigint_also_ends_it_cleanly(self):
        import signal
        sim = self.sim()
        self.assertEqual(sim.stop(signal.SIGINT), 0)
        self.assertFalse(os.path.lexists(sim.link))
        self.assertEqual(sim.log()[-2], "EVENT exit reason=signal")


def main():
    args = sys.argv[1:]
    if len(args) >= 2 and args[0] == "--sim":
        sim_client.SIM_PATH = os.path.abspath(args[1])
        args = args[2:]
    if not sim_client.SIM_PATH or not os.access(sim_client.SIM_PATH, os.X_OK):
        print("test_sim.py: give the simulator with --sim PATH or ORV2SIM", file=sys.stderr)
        return 2
    program = unittest.main(argv=[sys.argv[0]] + args, exit=False, verbosity=1)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
