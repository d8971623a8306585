/*
 * Drives the setter's temperature-offset path end to end against the fake world of
 * setter_test_support.h. Each test resets that world, optionally bends the fake access point or
 * watch, runs RunSetter with command-line words, then checks the exit status, both output streams,
 * the watch request codes, the access point's closes and the rate log. FailReadsWhen and
 * IsReadBack script the failure of single exchanges through FakeAp().respond, while SetterWatch()
 * and FakeWatchClock() flags make the watch ignore, swallow or never answer. ResetSetterWorld must
 * run before any setUp, because it replaces every fake and reloads extra0 with the old offset -12
 * that the OLD line reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rate/rate_log.h"
#include "silent_watch_note.h"
#include "setter_test_support.h"
#include "temp_folder.h"
#include "tools/tempoff_routine.h"

namespace {

// Makes every 0x33 (read the waiting reply) fail with status 5 once `armed`
// says so: a reply is reported waiting, but it cannot be read, so the buffer
// status stays 1 (the link is up) while the exchange fails.
void FailReadsWhen(std::function<bool(const FakeBytes& frame)> arm) {
  // Shared so that every copy of the lambda sees one flag. Once a matching frame sets it, it stays
  // set for the rest of the run, so every later 0x33 read fails, not only the one after the
  // matching frame.
  auto armed = std::make_shared<bool>(false);
  FakeAp().respond = [armed, arm](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (arm(frame)) *armed = true;
    // The arming check runs first, so the frame that arms is itself answered as usual and only
    // reads after it fail. Returning nullopt leaves every other frame to the fake's default reply.
    if (*armed && frame[1] == 0x33) return FakeApReply(0x33, 5);
    return std::nullopt;
  };
}

bool IsReadBack(const FakeBytes& frame) {
  // Matches a 0x31 send whose watch packet starts at frame byte 3 with 0x40 and has 0x04 at packet
  // byte 17, as the read-back in the packet test does. The first bare 0x40 read carries no 0x04
  // there, so it is not matched. The size check keeps index 20 in range.
  return frame[1] == 0x31 && frame.size() >= 22 && frame[3] == 0x40 && frame[3 + 17] == 0x04;
}

// One end-to-end run of the setter. codes is compared with FakeWatchCodes(), and closed expects
// exactly one close of the access point, otherwise none.
struct RoutineCase {
  const char* name;
  std::vector<std::string> args;
  std::function<void()> setUp;
  int result;
  std::string out;  // after the banner
  std::string err;
  std::string codes;  // requests that reached the watch
  bool closed;        // access point reset and port closed at the end
};

// Lets gtest print only the case name when it reports a parameter, instead of the raw bytes of the
// struct.
void PrintTo(const RoutineCase& c, std::ostream* os) { *os << c.name; }

const std::string kOld = "\nOLD tempoff=-12 NEW tempoff=12\n";
// Standard error gets the wait message and then these two characters once both reads before the
// write have succeeded. The EXTRA2 failure case shows only the first of them, and a failure of the
// first read shows none.
const std::string kProgress = std::string(kTempoffWaitMessage) + "02";

class TempoffRoutineTest : public ::testing::TestWithParam<RoutineCase> {};

TEST_P(TempoffRoutineTest, Run) {
  const RoutineCase& c = GetParam();
  // The reset must come before setUp, since it replaces the fakes that setUp adjusts.
  ResetSetterWorld();
  if (c.setUp) c.setUp();
  EXPECT_EQ(RunSetter(c.args), c.result);
  EXPECT_EQ(FakeOs().out, SetterBanner() + c.out);
  EXPECT_EQ(FakeOs().err, c.err);
  EXPECT_EQ(FakeWatchCodes(), c.codes);
  // The two link-down cases expect no close; every other case expects exactly one.
  EXPECT_EQ(FakeAp().closes, c.closed ? 1 : 0);
  EXPECT_EQ(FakeWatchClock().timeRequests, 0);  // the setter's own work never runs
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempoffRoutineTest,
    ::testing::Values(
        RoutineCase{"done",
                    {"tempoff=12"},
                    nullptr,
                    0,
                    kOld + "CURRENT tempoff=12\n",
                    kProgress,
                    "40 42 50 40 07",
                    true},
        RoutineCase{"among other options, without the timing reminder",
                    {"tz=3", "TEMPOFF=12", "dst=1", "tzoff=60"},
                    nullptr,
                    0,
                    kOld + "CURRENT tempoff=12\n",
                    kProgress,
                    "40 42 50 40 07",
                    true},
        RoutineCase{
            "the watch does not take the value",
            {"tempoff=12"},
            [] { SetterWatch().ignoreTempoff = true; },
            kTempoffNotTaken,
            kOld + "CURRENT tempoff=-12\n" +
                "The watch did not take the temperature offset: it holds -12, not 12!\n",
            kProgress + "The watch did not take the temperature offset: it holds -12, not 12!\n",
            "40 42 50 40 40 40 07",  // a read-back of the old value is asked three times
            true},
        RoutineCase{"the read-back fails while the link stays up",
                    {"tempoff=12"},
                    [] { FailReadsWhen(IsReadBack); },
                    kTempoffNotTaken,
                    kOld + "Error reading back the temperature offset!\n",
                    kProgress + "Error reading back the temperature offset!\n",
                    "40 42 50 40 40 40 07",
                    true},
        RoutineCase{
            "the read-back is not answered: link down",
            {"tempoff=12"},
            [] { SetterWatch().swallow = [](const FakeBytes& r) { return r[17] == 0x04; }; },
            kTempoffCommunicationError,
            kOld + "Communication error!\n",
            kProgress + "Communication error!\n",
            "40 42 50 40 40 40 07",
            false},
        RoutineCase{"the old value cannot be read while the link stays up: nothing written",
                    {"tempoff=12"},
                    [] { FailReadsWhen([](const FakeBytes& f) { return f[1] == 0x31; }); },
                    kTempoffNotWritten,
                    "Error reading the watch's temperature offset - nothing written!\n",
                    std::string(kTempoffWaitMessage) +
                        "Error reading the watch's temperature offset - nothing written!\n",
                    "40 40 40 07",
                    true},
        RoutineCase{
            "extra2 cannot be read while the link stays up: nothing written",
            {"tempoff=12"},
            [] { FailReadsWhen([](const FakeBytes& f) { return f[1] == 0x31 && f[3] == 0x42; }); },
            kTempoffNotWritten,
            "Error reading the watch's EXTRA2 block - nothing written!\n",
            std::string(kTempoffWaitMessage) +
                "0Error reading the watch's EXTRA2 block - nothing written!\n",
            "40 42 42 42 07",
            true},
        RoutineCase{
            "the watch never answers",
            {"tempoff=12"},
            [] { FakeWatchClock().answers = false; },
            kTempoffCommunicationError,
            "Communication error!\n",
            // Three attempts of 150 polls at 10 ms after the 2 s pause.
            std::string(kTempoffWaitMessage) + "Communication error!\n" + SilentWatchNote(6),
            "40 40 40 07",
            false}),
    [](const ::testing::TestParamInfo<RoutineCase>& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character becomes '_'. For example, "the watch does not take the value" becomes
      // the_watch_does_not_take_the_value. The cast keeps isalnum defined for chars with the high
      // bit set.
      std::string name;
      for (const char* p = info.param.name; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// Whatever the watch answers to the write (nothing, an acknowledgement, the
// updated block, early or late within the half second), the value compared is
// the read-back's own reply, asked for once: no reply is left unread.
struct WriteAnswerCase {
  const char* name;
  FakeWriteAnswer answer;
  // How long after the write the fake answers; 400 ms still lies inside the 500 ms pause before
  // the read-back.
  uint32_t answerDelayMs;
};

void PrintTo(const WriteAnswerCase& c, std::ostream* os) { *os << c.name; }

class TempoffWriteAnswerTest : public ::testing::TestWithParam<WriteAnswerCase> {};

// The reset's default answer (UpdatedBlock) is overwritten here before the run. An empty queue
// afterwards shows that the answer to the write was read and dropped, rather than taken as the
// read-back's reply.
TEST_P(TempoffWriteAnswerTest, TheReadBackComparesItsOwnReply) {
  const WriteAnswerCase& c = GetParam();
  ResetSetterWorld();
  FakeWatchClock().writeAnswer = c.answer;
  FakeWatchClock().writeAnswerDelayMs = c.answerDelayMs;
  EXPECT_EQ(RunSetter({"tempoff=12"}), kTempoffDone);
  EXPECT_EQ(FakeOs().out, SetterBanner() + kOld + "CURRENT tempoff=12\n");
  EXPECT_EQ(FakeWatchCodes(), "40 42 50 40 07");
  EXPECT_TRUE(FakeAp().queue.empty()) << "a reply was left unread";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TempoffWriteAnswerTest,
    ::testing::Values(WriteAnswerCase{"nothing", FakeWriteAnswer::Nothing, 0},
                      WriteAnswerCase{"acknowledgement", FakeWriteAnswer::Acknowledgement, 0},
                      WriteAnswerCase{"updated block", FakeWriteAnswer::UpdatedBlock, 0},
                      WriteAnswerCase{"acknowledgement after 400 ms",
                                      FakeWriteAnswer::Acknowledgement, 400}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TempoffRoutine, PacketsCarryTheValueAndTheReadBackRepeatsTheWrite) {
  // Each value travels as a 16-bit two's-complement little-endian word in packet bytes 6 and 7.
  // For example, -25 is 0xFFE7, so low 0xE7 and high 0xFF; -32768 is 0x8000 and 32767 is 0x7FFF,
  // the two ends of the accepted range.
  struct {
    const char* arg;
    uint8_t low, high;
  } cases[] = {{"tempoff=12", 0x0C, 0x00},
               {"tempoff=-25", 0xE7, 0xFF},
               {"tempoff=-32768", 0x00, 0x80},
               {"tempoff=32767", 0xFF, 0x7F}};
  for (const auto& c : cases) {
    ResetSetterWorld();
    RunSetter({c.arg});
    const FakeBytes write =
        FakeWatchPacket({{0, 0x50}, {6, c.low}, {7, c.high}, {17, 0x04}, {18, 0x5A}});
    const FakeBytes readBack =
        FakeWatchPacket({{0, 0x40}, {6, c.low}, {7, c.high}, {17, 0x04}, {18, 0x5A}});
    const std::vector<FakeBytes> writes = WatchRequestsWithCode(0x50);
    const std::vector<FakeBytes> reads = WatchRequestsWithCode(0x40);
    // Exactly one write and two reads are expected. The first 0x40 is a bare read of the old
    // block; the second repeats the write's packet with only byte 0 changed from 0x50 to 0x40.
    ASSERT_EQ(writes.size(), 1u) << c.arg;
    ASSERT_EQ(reads.size(), 2u) << c.arg;
    EXPECT_EQ(FakeHex(writes[0]), FakeHex(write)) << c.arg;
    EXPECT_EQ(FakeHex(reads[0]), FakeHex(FakeWatchPacket({{0, 0x40}}))) << c.arg;
    EXPECT_EQ(FakeHex(reads[1]), FakeHex(readBack)) << c.arg;
  }
}

TEST(TempoffRoutine, TheReadBackFollowsTheWriteAfterHalfASecondWithoutWaiting) {
  ResetSetterWorld();
  std::vector<std::string> order;
  // Only sends and polls are recorded, with frame byte 3 (the watch request code) for sends. Every
  // frame still gets the fake's default answer.
  FakeAp().respond = [&order](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x31) order.push_back("send " + std::to_string(frame[3]));
    if (frame[1] == 0x32) order.push_back("poll");
    return std::nullopt;
  };
  // Only the 500 ms pause enters the order, so other sleeps cannot come between the entries whose
  // adjacency is checked.
  FakeOs().onSleep = [&order] {
    if (FakeOs().sleeps.back() == 500) order.push_back("sleep 500");
  };
  RunSetter({"tempoff=12"});
  // ... send 0x50 (80), no poll, 500 ms, then the queries that drop what the
  // watch answered to the write (here its updated block, then nothing more
  // waiting), and the read-back 0x40 (64).
  auto write = std::find(order.begin(), order.end(), "send 80");
  ASSERT_NE(write, order.end());
  // Guarantees that write[1] to write[4] exist before they are indexed.
  ASSERT_GE(order.end() - write, 5);
  EXPECT_EQ(write[1], "sleep 500");
  EXPECT_EQ(write[2], "poll");
  EXPECT_EQ(write[3], "poll");
  EXPECT_EQ(write[4], "send 64");
}

TEST(TempoffRoutine, RedirectedOutputIsRefusedBeforeTheAccessPointIsLookedFor) {
  ResetSetterWorld();
  // Set after the reset, which clears it, so the run sees redirected output without going through
  // InitProcess.
  OutputRedirected = true;
  EXPECT_EQ(RunSetter({"tempoff=12"}), kTempoffRedirectRefused);
  EXPECT_EQ(FakeOs().out, SetterBanner() + "Redirecting output not allowed\n");
  // With output redirected, the banner goes to standard error as well, as the output-class test in
  // startup_test.cpp shows.
  EXPECT_EQ(FakeOs().err, SetterBanner() + "Redirecting output not allowed\n");
  // No port enumeration, no open and no frame: the refusal comes before any contact with the
  // access point.
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_EQ(FakeAp().opens, 0);
  EXPECT_TRUE(FakeAp().frames.empty());
}

TEST(TempoffRoutine, AValueThatDoesNotFitIsRefusedBeforeAnythingIsSent) {
  // Text in place of the number must not turn into a clock and zone write.
  const struct {
    const char* argument;
    const char* message;
  } cases[] = {
      {"tempoff=70000",
       "Argument \"tempoff=70000\" refused: a temperature offset must lie within "
       "-32768..32767.\n"},
      {"tempoff=abc",
       "Argument \"tempoff=abc\" refused: the value does not begin with a number.\n"},
  };
  for (const auto& c : cases) {
    ResetSetterWorld();
    EXPECT_EQ(RunSetter({c.argument}), kSetArgumentRefused) << c.argument;
    EXPECT_EQ(FakeOs().out, SetterBanner() + c.message) << c.argument;
    EXPECT_EQ(FakeOs().err, c.message) << c.argument;
    EXPECT_EQ(FakePorts().calls, 0) << c.argument;
    EXPECT_TRUE(FakeAp().frames.empty()) << c.argument;
  }
}

// ---- log=FILE: the temperature offset changes the rate, so a write is marked

TEST(TempoffRoutine, AWriteThatWentOutIsMarkedInTheRateLog) {
  const struct {
    const char* name;
    std::function<void()> setUp;
    int result;
    const char* detail;  // nullptr: nothing appended
  } cases[] = {
      {"done", nullptr, kTempoffDone, "tempoff=12"},
      {"not taken", [] { SetterWatch().ignoreTempoff = true; }, kTempoffNotTaken,
       "tempoff=12 (sent, not confirmed)"},
      {"link down after the write",
       [] { SetterWatch().swallow = [](const FakeBytes& r) { return r[17] == 0x04; }; },
       kTempoffCommunicationError, "tempoff=12 (sent, not confirmed)"},
      {"nothing written", [] { FailReadsWhen([](const FakeBytes& f) { return f[1] == 0x31; }); },
       kTempoffNotWritten, nullptr},
      {"the watch never answers", [] { FakeWatchClock().answers = false; },
       kTempoffCommunicationError, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so a log left by one case cannot satisfy the next.
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string log = folder.File("watch.csv");
    ResetSetterWorld();
    if (c.setUp) c.setUp();
    EXPECT_EQ(RunSetter({"tempoff=12", "log=" + log}), c.result);
    // No write went out in these cases, so the log file must not even be created.
    if (!c.detail) {
      EXPECT_FALSE(std::filesystem::exists(log));
      continue;
    }
    const RateLog written = ParseRateLog(ReadWholeFile(log));
    // Exactly one record. Its detail adds "(sent, not confirmed)" when the write went out but the
    // read-back did not confirm it.
    ASSERT_EQ(written.records.size(), 1u);
    EXPECT_EQ(written.records[0].kind, RateRecordKind::kTemperatureOffsetWritten);
    EXPECT_EQ(written.records[0].detail, c.detail);
  }
}

}  // namespace
