#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rate/rate_log.h"
#include "silent_watch_note.h"
#include "sync/exit_status.h"
#include "sync/frame.h"
#include "setter_test_support.h"
#include "temp_folder.h"
#include "tools/help.h"

namespace {

// A Windows zone in force, as GetTimeZoneInformation reports it, with the
// fake's local clock following it.
void SetZone(const std::u16string& standardName, int32_t bias, uint32_t zoneId,
             int32_t daylightBias = -60) {
  OsTimeZoneInformation& zone = FakeOs().zone;
  zone = OsTimeZoneInformation{};
  zone.Bias = bias;
  zone.DaylightBias = daylightBias;
  for (size_t i = 0; i < standardName.size() && i < 31; ++i) zone.StandardName[i] = standardName[i];
  FakeOs().zoneId = zoneId;
  FakeOs().localBiasMinutes = bias + (zoneId == OS_TIME_ZONE_ID_DAYLIGHT ? daylightBias : 0);
}

// A watch of the given firmware kind and table type.
void SetWatch(bool extended, int tableType) {
  FakeWatchClock().extended = extended;
  const uint8_t secondByte = tableType == 2 ? 0x13 : 0x03;
  FakeWatchClock().blocks[3] = FakeWatchPacket({{13, secondByte}});
}

// The figures of every "average diff" line on standard output.
struct PassFigures {
  int64_t average;
  double stdDev;
  int64_t delay;
};

std::vector<PassFigures> AverageLines() {
  std::vector<PassFigures> found;
  const std::string& out = FakeOs().out;
  for (size_t at = out.find("average diff = "); at != std::string::npos;
       at = out.find("average diff = ", at + 1)) {
    PassFigures f{};
    if (sscanf(out.c_str() + at,
               "average diff = %" SCNd64 " ms.   std. dev. = %lf ms.   average delay = %" SCNd64
               " ms.\n",
               &f.average, &f.stdDev, &f.delay) == 3)
      found.push_back(f);
  }
  return found;
}

// The last line of a stream.
std::string LastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t end = t.rfind('\n');
  return end == std::string::npos ? t : t.substr(end + 1);
}

// A failing run ends with its message, the same last line on both streams
// (on standard error the note of a watch that never answered may follow it).
void ExpectFailureLastOnBothStreams() {
  std::string err = FakeOs().err;
  const std::string advice = SilentWatchNote(9);
  if (err.size() >= advice.size() &&
      err.compare(err.size() - advice.size(), advice.size(), advice) == 0)
    err.resize(err.size() - advice.size());
  EXPECT_EQ(LastLine(FakeOs().out), LastLine(err)) << FakeOs().out << FakeOs().err;
  EXPECT_EQ(FakeOs().err.find("DONE!"), std::string::npos);
}

std::string NotSet(const std::string& reason) {
  return "The watch's clock was not set: " + reason + "\n";
}

std::string EndedEarly(const char* pass) {
  return NotSet(std::string("the ") + pass +
                " pass ended early (the watch stopped answering or sent no time sample).");
}

// After a set went out, a pass that ended early saw nothing of the watch.
std::string MayBeSetEndedEarly(const char* pass) {
  return std::string("The watch's clock may have been set: the ") + pass +
         " pass ended early (the watch stopped answering or sent no time sample). Check it with " +
         ProgramName(ProgramId::kGet) + ".\n";
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string Pass(const char* ending) { return Repeated(".", 12) + "0\n" + ending; }

const std::string kStart = std::string(kSetterReminder) + kSetterWaitMessage + "3\r";

// ---- Clean runs: the watch ends set, with the zone request the table asks for

struct CleanCase {
  const char* name;
  std::function<void()> setUp;
  std::vector<std::string> args;
  int64_t startOffsetMs;  // the watch's error before the run
  int64_t firstAverage;   // what the first pass measures (within the hour)
  const char* zoneNotes;  // standard error of the third pass between "0\n" and "\n"
  bool zoneSent;
  FakeBytes zoneRequest;
};

void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }

class SetterCleanRunTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(SetterCleanRunTest, SetsTheWatchInThreePasses) {
  const CleanCase& c = GetParam();
  ResetSetterWorld();
  c.setUp();
  FakeWatchClock().offsetMs = c.startOffsetMs;

  EXPECT_EQ(RunSetter(c.args), kSetDone);

  EXPECT_EQ(FakeOs().err, kStart + Pass("1\nsecond step\n") + Pass("1\nthird step\n") + Pass("") +
                              c.zoneNotes + "\nDONE!\n");
  EXPECT_EQ(FakeOs().out.rfind(SetterBanner(), 0), 0u);
  EXPECT_EQ(CountOf(FakeOs().out, "diff "), 3 * 10 + 3);  // ten per pass, and each average line
  EXPECT_EQ(CountOf(FakeOs().out, "UTC time = "), 3);

  const std::string zone = c.zoneSent ? " 52" : "";
  EXPECT_EQ(FakeWatchCodes(), "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 12) +
                                  "42 50 " + Repeated("02 ", 12) + "42" + zone + " 07");
  if (c.zoneSent) {
    ASSERT_EQ(WatchRequestsWithCode(0x52).size(), 1u);
    EXPECT_EQ(FakeHex(WatchRequestsWithCode(0x52)[0]), FakeHex(c.zoneRequest));
  }
  for (const FakeBytes& write : WatchRequestsWithCode(0x50)) {
    EXPECT_EQ(write[17], 0x18);
    EXPECT_EQ(write[18], 0x5A);
  }

  // The watch's clock: symmetric radio delays, so the second set leaves it
  // ahead by the fixed 25 ms allowance, and the third pass measures that.
  ASSERT_EQ(SetterWatch().offsetsAfterSet.size(), 2u);
  EXPECT_NEAR(static_cast<double>(FakeWatchClock().offsetMs), 25.0, 1.0);
  const std::vector<PassFigures> passes = AverageLines();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_NEAR(static_cast<double>(passes[2].average), 25.0, 1.0);
  EXPECT_NEAR(static_cast<double>(passes[0].average), static_cast<double>(c.firstAverage), 1.0);

  EXPECT_EQ(FakeAp().closes, 1);
  const std::vector<std::pair<uint32_t, uint32_t>> beeps = {
      {200, 200}, {4000, 100}, {1000, 100}, {1000, 100}, {1000, 100}};
  EXPECT_EQ(FakeOs().beeps, beeps);
}

FakeBytes Zone(uint8_t offset, uint8_t row, uint8_t dst, uint8_t mask) {
  return FakeWatchPacket({{0, 0x52}, {1, offset}, {2, row}, {3, dst}, {17, mask}, {18, 0xC5}});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SetterCleanRunTest,
    ::testing::Values(
        CleanCase{"Los Angeles in summer, type 1: row 3 with DST on",
                  [] {
                    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_DAYLIGHT);
                    SetWatch(true, 1);
                  },
                  {}, -5000, -5000, "DST1TZ_NDX3", true, Zone(0, 3, 0xFF, 0xC0)},
        CleanCase{"Los Angeles in summer, type 2: row 4, DST bit cleared",
                  [] {
                    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_DAYLIGHT);
                    SetWatch(true, 2);
                  },
                  {}, 700, 700, "TZ_NDX4", true, Zone(0, 4, 0xFF, 0x40)},
        CleanCase{"India, a half-hour zone, watch an hour and a tenth of a second behind",
                  [] {
                    SetZone(u"India Standard Time", -330, OS_TIME_ZONE_ID_UNKNOWN, 0);
                    SetWatch(true, 1);
                  },
                  {}, -3600100, -100, "DST0TZ_NDX19", true, Zone(0, 19, 0xFE, 0xC0)},
        CleanCase{"Nepal, watch 59 min 59.9 s ahead",
                  [] {
                    SetZone(u"Nepal Standard Time", -345, OS_TIME_ZONE_ID_UNKNOWN, 0);
                    SetWatch(true, 2);
                  },
                  {}, 3599900, -100, "TZ_NDX31", true, Zone(0, 31, 0xFE, 0x40)},
        CleanCase{"no matching row on type 2: bare offset, row -1, DST state",
                  [] {
                    SetZone(u"Nowhere Standard Time", 480, OS_TIME_ZONE_ID_DAYLIGHT);
                    SetWatch(true, 2);
                  },
                  {}, -400, -400,
                  "\nWindows TZ info does not match any in watch = Nowhere Standard Time\n"
                  "DST1TZ_NDX-1",
                  true, Zone(0xE0, 0xFF, 0xFF, 0xE0)},
        CleanCase{"options: offset given, no row, DST off",
                  [] {
                    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_DAYLIGHT);
                    SetWatch(true, 1);
                  },
                  {"TZOFF=90", "tz=-3", "dst=0", ""}, 0, 0, "DST0", true,
                  Zone(6, 0, 0xFE, 0xA0)},
        CleanCase{"options leave nothing to send: no zone request",
                  [] {
                    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_DAYLIGHT);
                    SetWatch(true, 1);
                  },
                  {"tz=-2", "dst=7"}, 0, 0, "", false, {}},
        CleanCase{"standard firmware: no zone request",
                  [] {
                    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
                    SetWatch(false, 1);
                  },
                  {}, 250, 250, "", false, {}}));
// clang-format on

// ---- The correction that leaves the second: carried, not clamped

struct CarryCase {
  const char* name;
  uint32_t processDelayMs;  // the watch applies a time write this much later
  uint32_t readDelayMs;     // the watch reads its clock this long after a request
  uint32_t replyDelayMs;    // and its reply is ready this long after the request
  bool negative;            // the second set's milliseconds fall below 0 (else above 999)
  double finalOffsetMs;     // where the algorithm leaves the watch: 25 - the bias
};

void PrintTo(const CarryCase& c, std::ostream* os) { *os << c.name; }

class SetterCarryTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(SetterCarryTest, TheWholeTimeIsCorrected) {
  const CarryCase& c = GetParam();
  ResetSetterWorld();
  SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
  SetWatch(true, 1);
  SetterWatch().processDelayMs = c.processDelayMs;
  FakeWatchClock().readDelayMs = c.readDelayMs;
  FakeWatchClock().replyDelayMs = c.replyDelayMs;

  EXPECT_EQ(RunSetter({}), kSetDone);

  const std::string& err = FakeOs().err;
  const size_t notice = err.find("\nms = ");
  ASSERT_NE(notice, std::string::npos) << err;
  int ms = 0;
  ASSERT_EQ(sscanf(err.c_str() + notice, "\nms = %d\n", &ms), 1);
  EXPECT_EQ(ms < 0, c.negative) << ms;
  EXPECT_EQ(err.find("\nms = ", notice + 1), std::string::npos) << "one notice, second set only";
  // The notice comes right before the "1" of the second set.
  EXPECT_NE(err.find("\nms = " + std::to_string(ms) + "\n1\nthird step\n"), std::string::npos)
      << err;

  // The second write carries the milliseconds into the neighbouring second
  // instead of sending 0 or 999.
  const std::vector<FakeBytes> writes = WatchRequestsWithCode(0x50);
  ASSERT_EQ(writes.size(), 2u);
  const int sentMs = (writes[1][8] | writes[1][9] << 8) * 1000 / 32768;
  EXPECT_NEAR(sentMs, c.negative ? 1000 + ms : ms - 1000, 1);

  // Whole-millisecond clock and truncated figures: within 2 ms.
  EXPECT_NEAR(static_cast<double>(FakeWatchClock().offsetMs), c.finalOffsetMs, 2.0);
  const std::vector<PassFigures> passes = AverageLines();
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_NEAR(static_cast<double>(passes[2].average), 25.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetterCarryTest,
                         ::testing::Values(
                             // The watch takes a time write 800 ms late: the second set adds 825 ms
                             // and more, past the end of the second; the watch ends 25 ms ahead.
                             CarryCase{"slow watch: above 999 carried into the next second", 800, 2,
                                       4, false, 25.0},
                             // The watch reads its clock 800 ms after a request and answers 2 ms
                             // later: each measurement shows it 399 ms further ahead than it is,
                             // so the second set subtracts about 375 ms from a reading of 250 ms.
                             CarryCase{"late sample: below 0 carried into the previous second", 0,
                                       800, 802, true, 25.0 - 399.0}));

// ---- Runs that end early

struct EarlyEndCase {
  const char* name;
  std::function<void()> setUp;
  int result;
  std::string err;
  std::string codes;
  int averageLines;
  bool closed;
  std::string outAfterBanner;  // empty: not checked
};

void PrintTo(const EarlyEndCase& c, std::ostream* os) { *os << c.name; }

class SetterEarlyEndTest : public ::testing::TestWithParam<EarlyEndCase> {};

TEST_P(SetterEarlyEndTest, EndsWithItsStatus) {
  const EarlyEndCase& c = GetParam();
  ResetSetterWorld();
  SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
  SetWatch(true, 1);
  c.setUp();
  EXPECT_EQ(RunSetter({}), c.result);
  EXPECT_EQ(FakeOs().err, c.err);
  EXPECT_EQ(FakeWatchCodes(), c.codes);
  EXPECT_EQ(static_cast<int>(AverageLines().size()), c.averageLines);
  EXPECT_EQ(FakeAp().closes, c.closed ? 1 : 0);
  if (!c.outAfterBanner.empty()) {
    EXPECT_EQ(FakeOs().out, SetterBanner() + c.outAfterBanner);
  }
  if (c.result != kSetDone) ExpectFailureLastOnBothStreams();
}

// Swallows every time request from the n-th on (counted from 1): the watch
// stops answering in the middle of a pass.
std::function<void()> TimeRequestsUnansweredFrom(int n) {
  return [n] {
    auto count = std::make_shared<int>(0);
    SetterWatch().swallow = [count, n](const FakeBytes& request) {
      return request[0] == 0x02 && ++*count >= n;
    };
  };
}

const std::string kFirstPass = Pass("1\nsecond step\n");

INSTANTIATE_TEST_SUITE_P(
    Cases, SetterEarlyEndTest,
    ::testing::Values(
        EarlyEndCase{"the watch never answers 0x43", [] { FakeWatchClock().silentAttempts[3] = 5; },
                     kSetWatchSilent,
                     // Five attempts of 150 polls at 10 ms after the 2 s pause that
                     // follows the prompt.
                     std::string(kSetterReminder) + kSetterWaitMessage +
                         NotSet("the watch did not answer.") + SilentWatchNote(9),
                     "43 43 43 43 43 07", 0, true, ""},
        EarlyEndCase{"0x43 answered on its fifth attempt",
                     [] { FakeWatchClock().silentAttempts[3] = 4; }, kSetDone,
                     std::string(kSetterReminder) + kSetterWaitMessage + "3\r" + kFirstPass +
                         Pass("1\nthird step\n") + Pass("") + "DST0TZ_NDX3\nDONE!\n",
                     "43 43 43 43 43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 12) +
                         "42 50 " + Repeated("02 ", 12) + "42 52 07",
                     3, true, ""},
        EarlyEndCase{"the link fails during the second pass", TimeRequestsUnansweredFrom(18),
                     kSetWatchSilent,
                     kStart + kFirstPass + Repeated(".", 5) + "\n\n" + MayBeSetEndedEarly("second"),
                     "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 8) + "07", 2, true,
                     ""},
        EarlyEndCase{
            "the second pass stores two samples: no statistics, no time sent",
            TimeRequestsUnansweredFrom(15), kSetWatchSilent,
            kStart + kFirstPass + ".." + "\n" + "Too few time samples for statistics (2 stored)\n" +
                "\n" + MayBeSetEndedEarly("second"),
            "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 5) + "07", 1, true, ""},
        EarlyEndCase{"the first pass stores nothing", TimeRequestsUnansweredFrom(1),
                     kSetWatchSilent,
                     kStart + "\n" + "Too few time samples for statistics (0 stored)\n" + "\n" +
                         EndedEarly("first"),
                     "43 02 02 02 07", 0, true, ""},
        EarlyEndCase{"the link fails during the third pass: the zone is still sent",
                     TimeRequestsUnansweredFrom(30), kSetWatchSilent,
                     kStart + kFirstPass + Pass("1\nthird step\n") + Repeated(".", 5) + "\n" +
                         "DST0TZ_NDX3\n" + MayBeSetEndedEarly("third"),
                     "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 12) + "42 50 " +
                         Repeated("02 ", 8) + "52 07",
                     3, true, ""},
        // Eight requests answered (0x43 and seven samples), then silence: the
        // pass shows the figures of the samples it stored, sends no time and
        // says so.
        EarlyEndCase{"the watch falls silent after eight requests", TimeRequestsUnansweredFrom(8),
                     kSetWatchSilent, kStart + Repeated(".", 7) + "\n\n" + EndedEarly("first"),
                     "43 " + Repeated("02 ", 10) + "07", 1, true, ""}));

TEST(SetterRun, ARefusedArgumentEndsTheRunBeforeAnythingIsSent) {
  ResetSetterWorld();
  EXPECT_EQ(RunSetter({"dst=1", "tz=300"}), kSetArgumentRefused);
  const std::string message = "Argument \"tz=300\" refused: a zone row must be 255 or less.\n";
  EXPECT_EQ(FakeOs().out, SetterBanner() + message);
  EXPECT_EQ(FakeOs().err, message);
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_TRUE(FakeAp().frames.empty());
}

// A mistyped option would leave its setting at the PC's value and still set
// the clock: the run ends at the refusal, with the access point untouched.
TEST(SetterRun, AnUnknownArgumentEndsTheRunBeforeAnythingIsSent) {
  const std::vector<std::vector<std::string>> cases = {
      {"tempof=3"}, {"--dry-run"}, {"tzoff"}, {"tz=3", "TZOFF=90", "dts=1"}, {"tempoff=3", "log"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.back());
    ResetSetterWorld();
    EXPECT_EQ(RunSetter(args), kSetArgumentRefused);
    const std::string message = "Argument \"" + args.back() + "\" refused: it is none of ";
    EXPECT_EQ(FakeOs().out.rfind(SetterBanner() + message, 0), 0u) << FakeOs().out;
    EXPECT_EQ(FakeOs().err.rfind(message, 0), 0u) << FakeOs().err;
    EXPECT_EQ(FakePorts().calls, 0);
    EXPECT_TRUE(FakeAp().frames.empty());
  }
}

TEST(SetterRun, TheTimeIsSentInTheMillisecondWindowWithHalfTheDelay) {
  ResetSetterWorld();
  SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
  SetWatch(false, 1);
  // Record the local clock's milliseconds when each time write leaves.
  std::vector<int> sentAtMs;
  FakeAp().respond = [&sentAtMs](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x31 && frame[3] == 0x50) {
      OsSystemTime local{};
      OsFileTimeToLocalSystemTime(FakeOs().now, &local);
      sentAtMs.push_back(local.wMilliseconds);
    }
    return std::nullopt;
  };
  EXPECT_EQ(RunSetter({}), kSetDone);
  ASSERT_EQ(sentAtMs.size(), 2u);
  const std::vector<PassFigures> passes = AverageLines();
  const std::vector<FakeBytes> writes = WatchRequestsWithCode(0x50);
  for (int i = 0; i < 2; ++i) {
    EXPECT_GE(sentAtMs[i], 250);
    EXPECT_LE(sentAtMs[i], 301);
    const int sentMs = (writes[i][8] | writes[i][9] << 8) * 1000 / 32768;
    const int correction = i == 0 ? 0 : 25 - static_cast<int>(passes[1].average);
    // The reading's milliseconds (250 here: the clock moves 0.1 ms a reading)
    // plus the correction plus half the pass's average delay.
    EXPECT_NEAR(sentMs, 250 + correction + static_cast<int>(passes[i].delay) / 2, 1) << i;
  }
}

// ---- log=FILE: a mark once a time was sent

void SignalAtFirstTimeWrite() {
  FakeAp().respond = [](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame.size() > 3 && frame[1] == 0x31 && frame[3] == 0x50 && FakeOs().stoppedAt == 0)
      FakeOsSignal();
    return std::nullopt;
  };
}

TEST(SetterRun, ASentTimeIsMarkedInTheRateLog) {
  const struct {
    const char* name;
    std::function<void()> setUp;
    std::vector<std::string> options;
    int result;
    const char* detail;  // nullptr: nothing appended
    // clang-format off
  } cases[] = {
      {"set", [] {}, {}, kSetDone, "set to the PC's local time"},
      {"among the options", [] {}, {"dst=1", "tzoff=4"}, kSetDone, "set to the PC's local time"},
      {"the link fails after the first set", TimeRequestsUnansweredFrom(18), {}, kSetWatchSilent,
       "set to the PC's local time (sent, not confirmed)"},
      {"no time sent", TimeRequestsUnansweredFrom(1), {}, kSetWatchSilent, nullptr},
      {"the watch never answers 0x43", [] { FakeWatchClock().silentAttempts[3] = 5; }, {},
       kSetWatchSilent, nullptr},
      {"a refused option", [] {}, {"tz=300"}, kSetArgumentRefused, nullptr},
      // Ctrl-C: the mark of a time that went out is still written.
      {"a signal right after the first time went out", SignalAtFirstTimeWrite, {},
       kResultInterrupted, "set to the PC's local time (sent, not confirmed)"},
      {"a signal before any time went out",
       [] { FakeOs().stopAt = FakeOs().now + 2000 * kFileTimeUnitsPerMs; }, {},
       kResultInterrupted, nullptr},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string log = folder.File("watch.csv");
    ResetSetterWorld();
    SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
    SetWatch(true, 1);
    c.setUp();
    std::vector<std::string> args = c.options;
    args.insert(args.begin(), "log=" + log);
    const uint64_t start = FakeOs().now;
    EXPECT_EQ(RunSetter(args), c.result);
    if (!c.detail) {
      EXPECT_FALSE(std::filesystem::exists(log));
      continue;
    }
    const RateLog written = ParseRateLog(ReadWholeFile(log));
    EXPECT_TRUE(written.notes.empty());
    ASSERT_EQ(written.records.size(), 1u);
    EXPECT_EQ(written.records[0].kind, RateRecordKind::kClockSet);
    EXPECT_EQ(written.records[0].detail, c.detail);
    EXPECT_GT(written.records[0].time, start);
    // A mark prints no rate, and the run's messages are those without log=.
    EXPECT_EQ(FakeOs().out.find("rate ="), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(log + ".svg"));
  }
}

}  // namespace

namespace {

// ---- A set that did not take, and writes the watch answers its own way

struct VerdictCase {
  const char* name;
  std::function<void()> setUp;
  int result;
  std::string codes;
  int averageLines;
  std::string failure;  // start of the last line on both streams; empty: DONE!
};

void PrintTo(const VerdictCase& c, std::ostream* os) { *os << c.name; }

class SetterVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SetterVerdictTest, SuccessOnlyWhenTheThirdPassShowsTheWatchSet) {
  const VerdictCase& c = GetParam();
  ResetSetterWorld();
  SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
  SetWatch(true, 1);
  c.setUp();
  EXPECT_EQ(RunSetter({}), c.result);
  EXPECT_EQ(FakeWatchCodes(), c.codes);
  EXPECT_EQ(static_cast<int>(AverageLines().size()), c.averageLines);
  EXPECT_EQ(FakeAp().closes, 1);
  if (c.failure.empty()) {
    EXPECT_EQ(LastLine(FakeOs().err), "DONE!");
    EXPECT_NEAR(static_cast<double>(FakeWatchClock().offsetMs), 25.0, 2.0);
  } else {
    ExpectFailureLastOnBothStreams();
    EXPECT_EQ(LastLine(FakeOs().out).rfind(c.failure, 0), 0u) << LastLine(FakeOs().out);
  }
}

const std::string kThreePasses = "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 12) +
                                 "42 50 " + Repeated("02 ", 12) + "42 52 07";
const std::string kTwoPassesOneSet =
    "43 " + Repeated("02 ", 12) + "42 50 " + Repeated("02 ", 12) + "42 07";

INSTANTIATE_TEST_SUITE_P(
    Cases, SetterVerdictTest,
    ::testing::Values(
        VerdictCase{"writes answered by nothing",
                    [] { FakeWatchClock().writeAnswer = FakeWriteAnswer::Nothing; }, kSetDone,
                    kThreePasses, 3, ""},
        VerdictCase{"writes answered by an acknowledgement",
                    [] { FakeWatchClock().writeAnswer = FakeWriteAnswer::Acknowledgement; },
                    kSetDone, kThreePasses, 3, ""},
        VerdictCase{"writes answered by the updated block, 0.4 s late",
                    [] { FakeWatchClock().writeAnswerDelayMs = 400; }, kSetDone, kThreePasses, 3,
                    ""},
        // After the setter stopped waiting for it: the answer arrives among
        // the next pass's time replies, and must cost at most that sample.
        VerdictCase{"writes answered by the updated block, 1.6 s late",
                    [] { FakeWatchClock().writeAnswerDelayMs = 1600; }, kSetDone, kThreePasses, 3,
                    ""},
        VerdictCase{"a watch 5 s behind that keeps its clock: no second set",
                    [] {
                      FakeWatchClock().ignoreTime = true;
                      FakeWatchClock().offsetMs = -5000;
                    },
                    kSetNotTaken, kTwoPassesOneSet, 2,
                    "The watch's clock was not set: after the first set it is still -"},
        // Within 2 s of the aim: the second pass finds the watch where the
        // first did, and no second set goes out (its correction would aim it
        // off by the watch's whole error).
        VerdictCase{"a watch 1.5 s ahead that keeps its clock: no second set",
                    [] {
                      FakeWatchClock().ignoreTime = true;
                      FakeWatchClock().offsetMs = 1500;
                    },
                    kSetNotTaken, kTwoPassesOneSet, 2,
                    "The watch's clock was not set: after the first set it is still 1500 ms off."},
        VerdictCase{"a watch 0.9 s ahead that keeps its clock: no second set",
                    [] {
                      FakeWatchClock().ignoreTime = true;
                      FakeWatchClock().offsetMs = 900;
                    },
                    kSetNotTaken, kTwoPassesOneSet, 2,
                    "The watch's clock was not set: after the first set it is still 900 ms off."},
        // Minute 255 is no time: each such sample is taken again, once per sample of the pass.
        VerdictCase{"minute 255 in the first pass's first samples: each is taken again",
                    [] { FakeWatchClock().forcedMinute = std::vector<int>(12, 255); }, kSetDone,
                    "43 " + Repeated("02 ", 24) + kThreePasses.substr(3 + 12 * 3), 3, ""},
        VerdictCase{"minute 255 past the retakes allowed: the first pass fails, nothing is set",
                    [] { FakeWatchClock().forcedMinute = std::vector<int>(36, 255); },
                    kSetWatchSilent, "43 " + Repeated("02 ", 24) + "07", 0,
                    "The watch's clock was not set: the first pass ended early (the watch's time "
                    "samples did not agree)."}));

}  // namespace

namespace {

// ---- A time write held up on its way

// A write whose send took longer than 20 ms from the clock's reading may
// carry a time that stale: it is sent again with a fresh reading, three
// times in all, and the watch takes the last.
struct SlowWriteCase {
  const char* name;
  std::vector<int> slowSends;  // the 0x50 sends (from 1) whose answer comes 60 ms late
  size_t timeWrites;
};

void PrintTo(const SlowWriteCase& c, std::ostream* os) { *os << c.name; }

class SetterSlowWriteTest : public ::testing::TestWithParam<SlowWriteCase> {};

TEST_P(SetterSlowWriteTest, IsSentAgainAndTheWatchEndsSet) {
  const SlowWriteCase& c = GetParam();
  ResetSetterWorld();
  SetZone(u"Pacific Standard Time", 480, OS_TIME_ZONE_ID_STANDARD);
  SetWatch(true, 1);
  int sends = 0;
  FakeAp().replyDelayMs = [&](const FakeBytes& frame) -> uint32_t {
    if (frame[1] != 0x31 || frame.size() < 4 || frame[3] != 0x50) return 0;
    ++sends;
    for (int slow : c.slowSends)
      if (slow == sends) return 60;
    return 0;
  };
  EXPECT_EQ(RunSetter({}), kSetDone) << FakeOs().out;
  EXPECT_EQ(WatchRequestsWithCode(0x50).size(), c.timeWrites);
  EXPECT_NEAR(static_cast<double>(FakeWatchClock().offsetMs), 25.0, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetterSlowWriteTest,
    ::testing::Values(SlowWriteCase{"no write slow", {}, 2},
                      SlowWriteCase{"the first write slow: sent again", {1}, 3},
                      SlowWriteCase{"the second set slow twice", {2, 3}, 4},
                      SlowWriteCase{
                          "every write slow: three a set, no more", {1, 2, 3, 4, 5, 6}, 6}));

}  // namespace
