/*
 * Checks the packets the setter builds for request 0x52 (zone offset, zone row and DST code) and
 * request 0x50 (the time). It also checks how the automatic DST mode is resolved and the wait for
 * the 250..300 ms window of the local clock. Zone cases parse their options first, then compare
 * the 19 built bytes in hex against FakeWatchPacket. Time cases fold the reading's milliseconds, a
 * correction and half the average delay into one offset. They then check how that offset carries
 * into the whole fields and the notice written when it does. Window cases set the fake clock's
 * start, its step per reading, its sleeps and a stop time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "tools/setter_options.h"
#include "tools/setter_requests.h"

namespace {

// Every request is 19 bytes.
FakeBytes Packet(const uint8_t* bytes) { return FakeBytes(bytes, bytes + 19); }

// Unlike the options test's Parse, this does not reset the fake, so callers do it first; every
// option list passed here must be accepted.
SetterSettings ParseOptions(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "ORV2SET.exe";
  argv.push_back(&program[0]);
  for (std::string& a : args) argv.push_back(&a[0]);
  const SetterCommandLine line = ParseSetterOptions(static_cast<int>(argv.size()), argv.data());
  EXPECT_FALSE(line.refused);
  return line.settings;
}

// ---- Request 0x52: zone offset, zone row, DST code

struct ZoneCase {
  const char* name;
  std::vector<std::string> options;
  // Passed straight to BuildZoneRequest; in the cases, type 2 clears the DST bit 0x80 whenever a
  // row of 0..255 is sent, but keeps it with no row or with tz=-1.
  int32_t tableType;
  int32_t dstMode;     // as resolved before the build
  int32_t matchedRow;  // -2: the Windows zone matched no row
  // Positive west of UTC; with no row the offset byte is -bias / 15 toward zero: 480 gives -32
  // (0xE0), -330 gives 22, -350 gives 23 and 220 gives -14 (0xF2).
  int32_t bias;        // the zone's Bias, minutes
  // Mask bit 0x20 marks the offset byte, 0x40 the row byte and 0x80 the DST byte (0xFE standard,
  // 0xFF daylight); a byte whose bit is clear is 0, except that type 2 keeps byte 3 when it clears
  // the DST bit.
  uint8_t offsetByte, rowByte, dstByte, mask;
  int32_t row;  // what the TZ_NDX note shows
};

void PrintTo(const ZoneCase& c, std::ostream* os) { *os << c.name; }

class ZoneRequestTest : public ::testing::TestWithParam<ZoneCase> {};

TEST_P(ZoneRequestTest, BytesAndMask) {
  const ZoneCase& c = GetParam();
  FakeOsReset();
  const SetterSettings settings = ParseOptions(c.options);
  uint8_t packet[19];
  // Filled with 0xAA so that any byte the build leaves unwritten cannot pass as the expected
  // value.
  memset(packet, 0xAA, sizeof packet);
  const int32_t row =
      BuildZoneRequest(settings, c.tableType, c.dstMode, c.matchedRow, c.bias, packet);
  FakeBytes expected = FakeWatchPacket(
      {{0, 0x52}, {1, c.offsetByte}, {2, c.rowByte}, {3, c.dstByte}, {17, c.mask}, {18, 0xC5}});
  EXPECT_EQ(FakeHex(Packet(packet)), FakeHex(expected)) << c.name;
  // The returned row is compared only when the row byte is sent.
  if (c.mask & 0x40) {
    EXPECT_EQ(row, c.row) << c.name;
  }
  EXPECT_EQ(FakeOs().err, "") << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ZoneRequestTest,
    ::testing::Values(
        // Matched rows.
        ZoneCase{"type 1, row 3, standard time", {}, 1, 0, 3, 480, 0, 3, 0xFE, 0xC0, 3},
        ZoneCase{"type 1, row 3, daylight time", {}, 1, 1, 3, 480, 0, 3, 0xFF, 0xC0, 3},
        ZoneCase{"type 1, India", {}, 1, 0, 19, -330, 0, 19, 0xFE, 0xC0, 19},
        ZoneCase{"type 2 with a row: DST bit cleared, byte 3 kept", {}, 2, 1, 4, 480, 0, 4, 0xFF,
                 0x40, 4},
        ZoneCase{"type 2 row 0 also clears the DST bit", {}, 2, 0, 0, 660, 0, 0, 0xFE, 0x40, 0},
        // No match: bare standard offset and row -1.
        ZoneCase{"type 2 without a row: mask 0xE0 with the standard offset", {}, 2, 1, -2, 480,
                 0xE0, 0xFF, 0xFF, 0xE0, -1},
        ZoneCase{"type 1 without a row, half-hour zone", {}, 1, 0, -2, -330, 22, 0xFF, 0xFE, 0xE0,
                 -1},
        ZoneCase{"offset truncates toward zero", {}, 1, 0, -2, -350, 23, 0xFF, 0xFE, 0xE0, -1},
        ZoneCase{"offset truncates toward zero, west", {}, 1, 0, -2, 220, 0xF2, 0xFF, 0xFE, 0xE0,
                 -1},
        // The options.
        ZoneCase{"tz=-1 sends 0xFF with 0x40", {"tz=-1"}, 1, 0, 3, 480, 0, 0xFF, 0xFE, 0xC0, -1},
        ZoneCase{"tz=-1 on type 2 keeps the DST bit", {"tz=-1"}, 2, 1, 4, 480, 0, 0xFF, 0xFF, 0xC0,
                 -1},
        ZoneCase{"tz=-3 sends no row", {"tz=-3"}, 1, 0, 3, 480, 0, 0, 0xFE, 0x80, -3},
        ZoneCase{"tz=-3 after a failed match keeps the bare offset", {"tz=-3"}, 1, 0, -2, 480,
                 0xE0, 0, 0xFE, 0xA0, -3},
        ZoneCase{"tz=12 replaces the matched row", {"tz=12"}, 1, 0, 3, 480, 0, 12, 0xFE, 0xC0, 12},
        ZoneCase{"tz=255 is the largest row", {"tz=255"}, 1, 0, 3, 480, 0, 0xFF, 0xFE, 0xC0, 255},
        ZoneCase{"tz= given on type 2 after a failed match clears the DST bit", {"tz=5"}, 2, 1, -2,
                 480, 0xE0, 5, 0xFF, 0x60, 5},
        ZoneCase{"dst=1 on type 1 sends 0xFF with 0x80", {"dst=1"}, 1, 1, 3, 480, 0, 3, 0xFF, 0xC0,
                 3},
        ZoneCase{"dst=7 sends no DST byte", {"dst=7"}, 1, 7, 3, 480, 0, 3, 0, 0x40, 3},
        ZoneCase{"TZOFF=90 sends 6 whatever the match found", {"TZOFF=90"}, 1, 0, 3, 480, 6, 3,
                 0xFE, 0xE0, 3},
        ZoneCase{"tzoff replaces the bare offset", {"tzoff=-5000"}, 2, 0, -2, 480, 0xA0, 0xFF,
                 0xFE, 0xE0, -1},
        ZoneCase{"mask 0: nothing to send", {"dst=7", "tz=-3"}, 1, 7, 3, 480, 0, 0, 0, 0, -3}));
// clang-format on

TEST(DstResolution, AutomaticFollowsWindows) {
  // Automatic (-1) follows the zone's daylight state and takes unknown as standard; any other mode
  // passes through unchanged.
  EXPECT_EQ(ResolveDstMode(-1, ZoneDaylight::kDaylight), 1);
  EXPECT_EQ(ResolveDstMode(-1, ZoneDaylight::kStandard), 0);
  EXPECT_EQ(ResolveDstMode(-1, ZoneDaylight::kUnknown), 0);
  EXPECT_EQ(ResolveDstMode(0, ZoneDaylight::kDaylight), 0);
  EXPECT_EQ(ResolveDstMode(1, ZoneDaylight::kStandard), 1);
  EXPECT_EQ(ResolveDstMode(7, ZoneDaylight::kDaylight), 7);
}

TEST(DstResolution, ResolvedModeAsksWindowsOnlyWhenAutomatic) {
  FakeOsReset();
  // ResolvedDstMode asks the fake for its zone id only for -1; a failed call (INVALID) falls back
  // to standard, 0.
  FakeOs().zoneId = OS_TIME_ZONE_ID_DAYLIGHT;
  EXPECT_EQ(ResolvedDstMode(-1), 1);
  EXPECT_EQ(ResolvedDstMode(0), 0);
  EXPECT_EQ(ResolvedDstMode(7), 7);
  FakeOs().zoneId = OS_TIME_ZONE_ID_STANDARD;
  EXPECT_EQ(ResolvedDstMode(-1), 0);
  FakeOs().zoneId = OS_TIME_ZONE_ID_UNKNOWN;
  EXPECT_EQ(ResolvedDstMode(-1), 0);
  FakeOs().zoneId = OS_TIME_ZONE_ID_INVALID;  // the call failed
  EXPECT_EQ(ResolvedDstMode(-1), 0);
}

// ---- Request 0x50: the time

OsSystemTime Reading(int year, int month, int day, int hour, int minute, int second, int ms) {
  // Fields left unset, such as the day of the week, stay zero.
  OsSystemTime t{};
  t.wYear = static_cast<uint16_t>(year);
  t.wMonth = static_cast<uint16_t>(month);
  t.wDay = static_cast<uint16_t>(day);
  t.wHour = static_cast<uint16_t>(hour);
  t.wMinute = static_cast<uint16_t>(minute);
  t.wSecond = static_cast<uint16_t>(second);
  t.wMilliseconds = static_cast<uint16_t>(ms);
  return t;
}

struct SentTime {
  int year, month, day, hour, minute, second;
  // Fraction of the second in 1/32768 units, truncated: 264 ms is 8650.75 and is sent as 8650.
  uint16_t subSecond;
};

// Request 0x50's layout: the count at 8..9 and the year at 14..15, both low byte first; hour,
// minute, second, day and month in single bytes; 0x18 at 17 and 0x5A at 18.
FakeBytes SetTimePacket(const SentTime& t) {
  return FakeWatchPacket({{0, 0x50},
                          {8, static_cast<uint8_t>(t.subSecond)},
                          {9, static_cast<uint8_t>(t.subSecond >> 8)},
                          {10, static_cast<uint8_t>(t.hour)},
                          {11, static_cast<uint8_t>(t.minute)},
                          {12, static_cast<uint8_t>(t.second)},
                          {13, static_cast<uint8_t>(t.day)},
                          {14, static_cast<uint8_t>(t.year)},
                          {15, static_cast<uint8_t>(t.year >> 8)},
                          {16, static_cast<uint8_t>(t.month)},
                          {17, 0x18},
                          {18, 0x5A}});
}

constexpr int64_t kMs = 10000;  // 100 ns units

struct SetTimeCase {
  const char* name;
  OsSystemTime reading;
  int64_t correction;    // 100 ns units
  int64_t averageDelay;  // 100 ns units
  int64_t withinSecond;  // 100 ns units, before carrying
  SentTime sent;
  const char* notice;  // standard error
};

void PrintTo(const SetTimeCase& c, std::ostream* os) { *os << c.name; }

class SetTimeRequestTest : public ::testing::TestWithParam<SetTimeCase> {};

TEST_P(SetTimeRequestTest, CarriesTheCorrectionIntoTheWholeTime) {
  const SetTimeCase& c = GetParam();
  FakeOsReset();
  // Reading ms plus correction plus half the delay, the half taken toward zero, in 100 ns units:
  // 260 ms + 0 + 8/2 ms = 264 ms, 2640000 units.
  const int64_t withinSecond = SetTimeWithinSecond(c.reading, c.correction, c.averageDelay);
  EXPECT_EQ(withinSecond, c.withinSecond) << c.name;
  uint8_t packet[19];
  // Values outside 0..999 ms carry into the whole fields and write the whole milliseconds, rounded
  // down, to standard error. For example -140 ms turns second 30 into 29 with 860 ms, 28180
  // counts, and -4734 ms gives second 25 with 266 ms, 8716 counts.
  ASSERT_TRUE(BuildSetTimeRequest(c.reading, withinSecond, packet)) << c.name;
  EXPECT_EQ(FakeHex(Packet(packet)), FakeHex(SetTimePacket(c.sent))) << c.name;
  EXPECT_EQ(FakeOs().err, c.notice) << c.name;
  EXPECT_EQ(FakeOs().out, "") << c.name;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTimeRequestTest,
    ::testing::Values(
        SetTimeCase{"first set: half the delay", Reading(2026, 12, 17, 10, 20, 30, 260), 0,
                    8 * kMs, 264 * kMs, {2026, 12, 17, 10, 20, 30, 8650}, ""},
        // 264.5 ms is 8667.1 counts, sent as 8667 (264 ms would be 8650).
        SetTimeCase{"half an odd delay keeps its half millisecond",
                    Reading(2026, 12, 17, 10, 20, 30, 260), 0, 9 * kMs, 2645000,
                    {2026, 12, 17, 10, 20, 30, 8667}, ""},
        SetTimeCase{"a negative delay halves toward zero", Reading(2026, 12, 17, 10, 20, 30, 260),
                    0, -9 * kMs - 1, 2555000, {2026, 12, 17, 10, 20, 30, 8372}, ""},
        // 260 + 21.37 + 4 = 285.37 ms: 9351.0 counts.
        SetTimeCase{"a correction with a fraction of a millisecond",
                    Reading(2026, 12, 17, 10, 20, 30, 260), 213700, 8 * kMs, 2853700,
                    {2026, 12, 17, 10, 20, 30, 9351}, ""},
        SetTimeCase{"999 ms is 32735 counts, sent without a notice",
                    Reading(2026, 12, 17, 10, 20, 30, 260), 739 * kMs, 0, 999 * kMs,
                    {2026, 12, 17, 10, 20, 30, 32735}, ""},
        SetTimeCase{"the last unit of the second is still in it",
                    Reading(2026, 12, 17, 10, 20, 30, 260), 740 * kMs - 1, 0, 9999999,
                    {2026, 12, 17, 10, 20, 30, 32767}, ""},
        SetTimeCase{"0 ms sends a count of 0", Reading(2026, 12, 17, 10, 20, 30, 300), -300 * kMs,
                    0, 0, {2026, 12, 17, 10, 20, 30, 0}, ""},
        SetTimeCase{"one unit below 0 is in millisecond -1 of the second",
                    Reading(2026, 12, 17, 10, 20, 30, 300), -300 * kMs - 1, 0, -1,
                    {2026, 12, 17, 10, 20, 29, 32767}, "\nms = -1\n"},
        SetTimeCase{"below 0 borrows from the second", Reading(2026, 12, 17, 10, 20, 30, 260),
                    -375 * kMs, -50 * kMs, -140 * kMs, {2026, 12, 17, 10, 20, 29, 28180},
                    "\nms = -140\n"},
        SetTimeCase{"above 999 carries into the minute", Reading(2026, 12, 17, 10, 20, 59, 280),
                    800 * kMs, 0, 1080 * kMs, {2026, 12, 17, 10, 21, 0, 2621}, "\nms = 1080\n"},
        SetTimeCase{"1000 ms is the next second", Reading(2026, 12, 17, 10, 59, 59, 300),
                    700 * kMs, 0, 1000 * kMs, {2026, 12, 17, 11, 0, 0, 0}, "\nms = 1000\n"},
        SetTimeCase{"carry across midnight and the year", Reading(2026, 12, 31, 23, 59, 59, 260),
                    800 * kMs, 0, 1060 * kMs, {2027, 1, 1, 0, 0, 0, 1966}, "\nms = 1060\n"},
        SetTimeCase{"borrow across midnight and the year", Reading(2027, 1, 1, 0, 0, 0, 250),
                    -300 * kMs, 0, -50 * kMs, {2026, 12, 31, 23, 59, 59, 31129}, "\nms = -50\n"},
        SetTimeCase{"carry into a leap day", Reading(2028, 2, 28, 23, 59, 59, 290), 720 * kMs, 0,
                    1010 * kMs, {2028, 2, 29, 0, 0, 0, 327}, "\nms = 1010\n"},
        SetTimeCase{"a correction of several seconds", Reading(2026, 12, 17, 10, 20, 30, 260),
                    -5000 * kMs, 12 * kMs, -4734 * kMs, {2026, 12, 17, 10, 20, 25, 8716},
                    "\nms = -4734\n"}));
// clang-format on

TEST(SetTimeRequest, InvalidReadingIsNotSent) {
  FakeOsReset();
  uint8_t packet[19];
  memset(packet, 0xAA, sizeof packet);
  // Month 13 is refused: the call returns false and zeroes all 19 bytes over the 0xAA fill.
  EXPECT_FALSE(BuildSetTimeRequest(Reading(2026, 13, 1, 0, 0, 0, 260), 260, packet));
  for (uint8_t b : packet) EXPECT_EQ(b, 0);
}

// ---- The wait for the window on the local clock

struct SpinCase {
  const char* name;
  int startMs;       // milliseconds of the local clock when the wait starts
  uint64_t advance;  // clock units per reading
  // Local milliseconds of the reading the wait returns.
  int expectedMs;
  size_t sleeps;  // sleeps before the spin (each to 2 ms before the window)
};

void PrintTo(const SpinCase& c, std::ostream* os) { *os << c.name; }

class SetTimeWindowTest : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SetTimeWindowTest, SleepsToJustBeforeTheWindowThenStopsAtTheFirstReadingInIt) {
  const SpinCase& c = GetParam();
  FakeOsReset();
  FakeOs().now = FakeFileTime(2026, 12, 17, 10, 20, 30, c.startMs);
  FakeOs().readAdvance = c.advance;
  FakeOs().localBiasMinutes = -330;  // the window is in local time
  const OsSystemTime t = AwaitSetTimeWindow();
  EXPECT_EQ(t.wMilliseconds, c.expectedMs) << c.name;
  EXPECT_EQ(FakeOs().sleeps.size(), c.sleeps) << c.name;
  // The spin covers only the last 2 ms (and the readings of a jumping clock).
  EXPECT_LE(FakeOs().clockReads, 6u) << c.name;
}

// The window is 250..300 ms inclusive, so 300 is inside and 301 waits for the next second. At 7 ms
// a reading, the first reading at or past 250 is 255. At 60 ms a reading the wait ends after three
// sleeps at 308, outside the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetTimeWindowTest,
    ::testing::Values(SpinCase{"already inside", 270, 10000, 270, 0},
                      SpinCase{"first millisecond of the window", 100, 10000, 250, 1},
                      SpinCase{"last millisecond of the window", 300, 10000, 300, 0},
                      SpinCase{"just after the window waits for the next second", 301, 10000, 250,
                               1},
                      SpinCase{"within the last 2 ms it spins", 249, 10000, 250, 0},
                      SpinCase{"coarse steps land inside", 0, 70000, 255, 1},
                      SpinCase{"a clock that jumps 60 ms a reading gives up after its sleeps", 240,
                               600000, 308, 3}));

// A clock that stands still: the wait ends by its own counts (three sleeps,
// then a bounded number of readings), not by the clock moving.
TEST(SetTimeWindow, AStuckClockEndsTheWaitByItsCount) {
  FakeOsReset();
  const uint64_t stuck = FakeFileTime(2026, 12, 17, 10, 20, 30, 500);
  FakeOs().now = stuck;
  // Each sleep puts the clock back, so it never moves and only the wait's own counts can end it.
  FakeOs().onSleep = [stuck] { FakeOs().now = stuck; };
  const OsSystemTime t = AwaitSetTimeWindow();
  EXPECT_EQ(t.wMilliseconds, 500);
  EXPECT_EQ(FakeOs().sleeps.size(), 3u);
  // Three sleeps, then at most 2^22 readings plus one.
  EXPECT_LE(FakeOs().clockReads, (1u << 22) + 1);
}

TEST(SetTimeWindow, AStopRequestEndsTheWaitAtOnce) {
  FakeOsReset();
  FakeOs().now = FakeFileTime(2026, 12, 17, 10, 20, 30, 400);
  // Puts the stop 100 ms after the start, inside the first sleep.
  FakeOs().stopAt = FakeOs().now + 100 * kFileTimeUnitsPerMs;  // during the sleep
  const OsSystemTime t = AwaitSetTimeWindow();
  // The reading taken once the stop is seen is returned without a spin: the 100 ms sleep moved 400
  // ms to 500 ms, and no further sleep follows.
  EXPECT_EQ(t.wMilliseconds, 500);
  EXPECT_EQ(FakeOs().sleeps, std::vector<uint32_t>({100}));
}

TEST(SetTimeWindow, AClockThatJumpsOverTheWindowEndsTheSpin) {
  FakeOsReset();
  FakeOs().now = FakeFileTime(2026, 12, 17, 10, 20, 30, 0);
  FakeOs().readAdvance = 2000000;  // 200 ms a reading: 0, 200, 400, ... never 250..300
  const OsSystemTime t = AwaitSetTimeWindow();
  // The readings step from 0 to 200 to 400 ms and skip 250..300, yet the wait still returns, with
  // a reading outside the window.
  EXPECT_FALSE(t.wMilliseconds >= 250 && t.wMilliseconds <= 300);
  EXPECT_EQ(t.wSecond, 31);  // gave up a little over a second later
}

}  // namespace
