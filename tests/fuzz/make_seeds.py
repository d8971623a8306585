#!/usr/bin/env python3
"""Writes the hand-made seeds of the binary fuzz targets into tests/fuzz/corpus/.

The targets decode their input with clang's FuzzedDataProvider: numbers and
choices are taken from the end of the input (the first taken is the most
significant byte), byte strings from the front. Each seed below is written in
the order its target consumes it, so it reads as the scenario it stands for:
a complete memory dump, twelve good time samples, two real zones, and so on.
Run it again after changing what a target consumes.
"""
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the target takes them

    def int(self, low, high, value):
        assert low <= value <= high
        span, count = high - low, 0
        while count < 8 and (span >> (8 * count)) > 0:
            count += 1
        self.back += (value - low).to_bytes(count, "big") if count else b""
        return self

    def bool(self, value):
        return self.int(0, 255, 1 if value else 0)

    def bytes(self, data):
        self.front += data
        return self

    def string(self, text):
        self.front += text.replace(b"\\", b"\\\\") + b"\\n"
        return self

    def data(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, name, seed):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(seed.data())


def packet(**fields):
    p = bytearray(19)
    for position, value in fields.items():
        p[int(position[1:])] = value
    return bytes(p)


# ---- fuzz_ap_commands: answers are 0 (the double's), 1 (status + 19 data bytes),
# 2 (raw bytes), 3 (silence)
def ap_answer(seed, mode, status=6, data=b"", raw=b""):
    seed.int(0, 3, mode)
    if mode == 1:
        seed.int(0, 255, status).bytes(data.ljust(19, b"\0"))
    elif mode == 2:
        seed.int(0, 40, len(raw)).bytes(raw)


def ap_seeds():
    def start(ports):
        seed = Input().int(0, 4, len(ports))
        for number, is_ap, description in ports:
            seed.int(0, 2**32 - 1, number).bool(is_ap)
            if not is_ap:
                seed.string(description)
        return seed

    def op(seed, number):
        return seed.int(0, 20, number)

    seed = start([(5, True, b"")])
    op(seed, 0).int(0, 255, 5).bool(True)  # RUX_OpenCOM("\\.\COM5")
    op(seed, 2); ap_answer(seed, 0)  # reset
    op(seed, 3); ap_answer(seed, 1, 6, b"\x03")  # status 3
    op(seed, 5); ap_answer(seed, 1, 6, b"\x78\x56\x34\x12")  # ZEL id
    op(seed, 9); ap_answer(seed, 0)  # SPL start
    op(seed, 17); ap_answer(seed, 0)  # sync start
    op(seed, 1)  # close
    write("fuzz_ap_commands", "open_reset_status_close", seed)

    seed = start([])
    op(seed, 0).int(0, 255, 7).bool(True)
    op(seed, 3); ap_answer(seed, 2, raw=b"\xff\x06")  # short reply
    op(seed, 5); ap_answer(seed, 1, 5)  # refused
    op(seed, 11); ap_answer(seed, 3)  # silence
    op(seed, 19); ap_answer(seed, 2, raw=bytes([0xFF, 6, 22]) + bytes(30))  # overlong
    op(seed, 0).int(0, 255, 7).bool(False)  # open with no path while open
    op(seed, 2); ap_answer(seed, 0)
    write("fuzz_ap_commands", "short_refused_silent_overlong", seed)

    seed = start([])
    op(seed, 0).int(0, 255, 4).bool(True)
    op(seed, 16).int(0, 100, 30).bytes(bytes(range(30))).bool(False)  # 28 + 2 bytes
    ap_answer(seed, 0); ap_answer(seed, 0)
    op(seed, 18); ap_answer(seed, 1, 6, b"\x01")
    write("fuzz_ap_commands", "wbsl_two_frames", seed)

    seed = start([(3, False, b"Communications Port"), (300, True, b""), (12, True, b"")])
    op(seed, 20)
    write("fuzz_ap_commands", "discovery_passes_port_300", seed)


# ---- fuzz_sync_transport
def sync_seed(retries, tag, delay, attempts):
    """attempts: per request sent, (watch replies, answers to the polls and read)."""
    seed = Input().int(-1, 4, retries).int(0, 255, tag).int(0, 3000, delay)
    seed.int(0, 255, 1).int(0, 65535, 0)  # port opened; buffer status before
    for replies, answers in attempts:
        ap_answer(seed, 0)  # 0x31 accepted: the watch gets the request
        seed.int(0, 3, len(replies))
        for reply in replies:
            seed.bytes(reply)
        for answer in answers:
            ap_answer(seed, *answer)
    return seed


def sync_seeds():
    block0 = packet(p0=0x40, p1=3, p18=90)
    write("fuzz_sync_transport", "answered_at_once",
          sync_seed(4, 90, 0, [([block0], [(0,), (0,)])]))
    write("fuzz_sync_transport", "wrong_tag_then_right",
          sync_seed(2, 90, 0, [([packet(p18=1)], [(0,), (0,)]), ([block0], [(0,), (0,)])]))
    write("fuzz_sync_transport", "status_refused_then_read",
          sync_seed(0, 0, 0, [([block0], [(1, 5, b"\x01"), (0,), (0,)])]))


# ---- fuzz_information_lines
def information_seeds():
    extra1 = packet(p2=0xEC, p3=0xFF, p4=0xB0, p5=0x04, p8=0xDD, p9=0xFF, p10=0xFF,
                    p11=0xFF, p12=0xFF, p13=0x7F, p16=3)
    extra2 = packet(p4=0x10, p8=0x20, p12=12, p14=0xF9, p15=0xFF, p16=0x80)
    extra3 = packet(p1=1, p2=0x34, p3=0x12, p12=0xCC, p13=0x10, p14=0x5B, p15=0x4B, p16=7)
    extra4 = packet(p2=1, p4=0xFE, p5=0xFF, p6=3, p8=4)
    blocks = packet(p1=0xFF, p2=1, p3=2, p4=3, p5=4, p6=0x10) + extra1 + extra2 + extra3 + extra4
    write("fuzz_information_lines", "extended_firmware", Input().bool(False).bytes(blocks))
    write("fuzz_information_lines", "locale_fails", Input().bool(True).bytes(blocks))


# ---- fuzz_time_samples
def filetime(year, month, day, hour, minute, second):
    import datetime
    delta = datetime.datetime(year, month, day, hour, minute, second) - datetime.datetime(1601, 1, 1)
    return (delta.days * 86400 + delta.seconds) * 10**7


def time_seed(samples, replies, bias=-60, delay=4, extended=False):
    seed = Input().int(-1, 24, samples).bool(False).bool(extended)
    seed.int(0, 2**63 - 1, filetime(2026, 12, 17, 10, 20, 30)).int(-1440, 1440, bias)
    seed.int(0, 50000, 0).int(0, 7, 1).int(0, 20, delay)
    for reply in replies:
        seed.int(0, 15, 1 if reply else 0)
        if reply:
            seed.bytes(reply)
    return seed


def time_seeds():
    # Local time 11:20:30 (UTC+1); the watch 250 ms ahead, sub-second at bytes 8-9.
    def sample(minute, second, ms, irq=0, status=0):
        count = ms * 32768 // 1000
        return packet(p0=2, p1=status, p2=minute, p3=second, p8=count & 0xFF, p9=count >> 8, p18=irq)

    good = [sample(20, 30, 250 + 10 * i, irq=i) for i in range(12)]
    write("fuzz_time_samples", "twelve_samples_watch_ahead", time_seed(12, good))
    repeats = good[:3] + [sample(0, 0, 0, status=85)] * 5 + good[3:]
    write("fuzz_time_samples", "no_sample_repeats", time_seed(12, repeats))
    write("fuzz_time_samples", "impossible_minutes",
          time_seed(12, [sample(255, 30, 0) for _ in range(12)]))
    write("fuzz_time_samples", "watch_silent_after_five", time_seed(22, good[:5] + [None]))


# ---- fuzz_memory_dump: each request answered by lines picked 1..8 of its group
# (0 is the line before the group, 9 the line after)
def dump_seed(groups):
    seed = Input().int(0, 400, 0)
    for picks_per_send in groups:
        for picks in picks_per_send:
            seed.int(0, 10, len(picks))
            for pick in picks:
                seed.bytes(bytes([pick]) + bytes(range(0x20 + pick, 0x32 + pick))[:18])
    return seed


def dump_seeds():
    whole = [[list(range(1, 9))]] * 6
    write("fuzz_memory_dump", "complete_dump", dump_seed(whole))
    strays = [[[0, 1, 1, 9, 2, 3, 4, 5, 6, 8], [7]]] + [[list(range(8, 0, -1))]] * 5
    write("fuzz_memory_dump", "strays_repeats_second_send", dump_seed(strays))
    missing = [[list(range(1, 9))], [list(range(1, 8))] * 4]
    write("fuzz_memory_dump", "line_missing_after_four_sends", dump_seed(missing))


# ---- fuzz_zone_catalogue
SZ, BINARY = 0, 3  # positions in the target's type list


def utf16(text):
    return text.encode("utf-16-le") + b"\0\0"


def systemtime(month, week, hour, year=0, day_of_week=0):
    return struct.pack("<8H", year, month, day_of_week, week, hour, 0, 0, 0)


def tzi(bias, daylight_bias, standard_date, daylight_date):
    return struct.pack("<3i", bias, 0, daylight_bias) + standard_date + daylight_date


def zone_seed(zones, in_force):
    seed = Input().int(0, 12, len(zones))
    for name, values, dynamic in zones:
        seed.string(name.encode("latin-1"))
        for value_name in ("Std", "Dlt", "MapID", "TZI", "Display"):
            value = values.get(value_name)
            seed.bool(value is not None)
            if value is not None:
                kind, data = value
                seed.int(0, 4, kind).bool(True).int(0, 300, len(data)).bytes(data)
        seed.int(0, 3, 0 if dynamic else 1)
        if dynamic:
            kind, data = dynamic
            seed.int(0, 4, kind).bool(True).int(0, 300, len(data)).bytes(data)
    seed.bytes(in_force)
    return seed


def zone_seeds():
    europe = tzi(-60, -60, systemtime(10, 5, 3), systemtime(3, 5, 2))
    britain = tzi(0, -60, systemtime(10, 5, 2), systemtime(3, 5, 1))
    zones = [
        ("W. Europe Standard Time",
         {"Std": (SZ, utf16("W. Europe Standard Time")), "Dlt": (SZ, utf16("W. Europe Daylight Time")),
          "TZI": (BINARY, europe), "Display": (SZ, utf16("(GMT+01:00) Amsterdam, Berlin, Rome"))}, None),
        ("GMT Standard Time",
         {"Std": (SZ, utf16("GMT Standard Time")), "Dlt": (SZ, utf16("GMT Daylight Time")),
          "MapID": (SZ, utf16("0,1")), "TZI": (BINARY, britain),
          "Display": (SZ, utf16("(GMT) Greenwich Mean Time : Dublin, London"))}, None),
    ]

    def in_force(bias, name, rules):
        standard_date, daylight_date = rules[12:28], rules[28:44]
        daylight_bias = struct.unpack("<i", rules[8:12])[0]
        return (struct.pack("<i", bias) + name.encode("utf-16-le").ljust(64, b"\0") + standard_date
                + struct.pack("<i", 0) + "Daylight".encode("utf-16-le").ljust(64, b"\0")
                + daylight_date + struct.pack("<i", daylight_bias))

    write("fuzz_zone_catalogue", "two_zones_in_force_by_name",
          zone_seed(zones, in_force(-60, "W. Europe Standard Time", europe)))
    write("fuzz_zone_catalogue", "in_force_by_rules",
          zone_seed(zones, in_force(0, "Some Other Name", britain)))
    dynamic = [("India Standard Time", {"Std": (SZ, utf16("India Standard Time"))},
                (BINARY, tzi(-330, 0, bytes(16), bytes(16)))),
               ("Nameless Display", {"TZI": (BINARY, tzi(300, -60, bytes(16), bytes(16)))}, None)]
    write("fuzz_zone_catalogue", "dynamic_dst_and_built_display",
          zone_seed(dynamic, in_force(-330, "India Standard Time", tzi(-330, 0, bytes(16), bytes(16)))))


# ---- fuzz_port_choice: the ports (path after "/dev/", USB, CDC ACM, ids, texts),
# then the command line split at zero bytes
def port_seed(ports, arguments):
    seed = Input().int(0, 5, len(ports))
    for path, usb, acm, vid, pid, manufacturer, product, serial in ports:
        seed.string(path).bool(usb).bool(acm).int(-1, 0x1FFFF, vid).int(-1, 0x1FFFF, pid)
        seed.string(manufacturer).string(product).string(serial)
    seed.bytes(b"\0".join(arguments))
    return seed


def port_seeds():
    access_point = (b"ttyACM1", True, True, 0x0451, 0x16A6, b"Texas Instruments",
                    b"CC1111 Low-Power RF to USB CDC Serial Port", b"0042")
    modem = (b"ttyACM0", True, True, 0x1D50, 0x6089, b"Maker", b"Modem", b"")
    native = (b"ttyS0", False, False, -1, -1, b"", b"", b"")
    write("fuzz_port_choice", "named_among_others", port_seed([native, modem, access_point], [b"orv2get"]))
    write("fuzz_port_choice", "only_cdc_acm_and_port_argument",
          port_seed([native, modem], [b"PORT=/dev/ttyACM9", b"tz=3", b"port=", b"Port=/dev/ttyACM0"]))
    line_break = (b"ttyACM2", True, True, 1, 2, b"Ma\nker", b"\x1b[2JRadio", b"")
    write("fuzz_port_choice", "several_one_with_line_break", port_seed([modem, line_break], []))


if __name__ == "__main__":
    ap_seeds()
    sync_seeds()
    information_seeds()
    time_seeds()
    dump_seeds()
    zone_seeds()
    port_seeds()
