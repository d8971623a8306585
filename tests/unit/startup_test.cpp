/*
 * Checks process start-up and the output classes against the fake OS. InitProcess picks the timer
 * period and stores in OutputRedirected whether standard output is redirected. The Print functions
 * route each class of message to standard output, standard error or both, depending on that flag.
 * FinishProcess ends the run by the stopping signal if RequestStop recorded one. ResetStartup
 * clears the fake OS and these globals before each check, since they persist between tests.
 */
#include <gtest/gtest.h>

#include "fakes/fake_os.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"
#include "platform/win32/stdout_redirection.h"

namespace {

void ResetStartup() {
  FakeOsReset();
  // Set to 1 so that each period case starts from the same value and sees InitProcess overwrite
  // it.
  TimerPeriodMs = 1;
  OutputRedirected = false;
}

struct PeriodCase {
  uint32_t deviceMinimum;
  uint32_t expectedPeriod;
};

class TimerPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(TimerPeriodTest, RequestsLargerOfOneAndDeviceMinimum) {
  ResetStartup();
  FakeOs().timerPeriodMin = GetParam().deviceMinimum;
  InitProcess();
  // The period is the larger of 1 and the device minimum: 0 gives 1, 2 gives 2, and 16 gives 16.
  EXPECT_EQ(TimerPeriodMs, GetParam().expectedPeriod);
  EXPECT_EQ(FakeOs().timerPeriodBegun, GetParam().expectedPeriod);
  // The timing priority waits for the timed exchanges; the stop handlers are in.
  EXPECT_TRUE(FakeOs().priorityChanges.empty());
  EXPECT_TRUE(FakeOs().stopHandlersInstalled);
}

INSTANTIATE_TEST_SUITE_P(DeviceMinimums, TimerPeriodTest,
                         ::testing::Values(PeriodCase{0, 1}, PeriodCase{1, 1}, PeriodCase{2, 2},
                                           PeriodCase{16, 16}));

// Which streams count as redirected is each side's answer (the POSIX one is
// tested in tests/posix/startup_posix_test.cpp, the Win32 one below); start-up
// keeps it for the run.
TEST(RedirectionTest, StartUpKeepsWhatTheSystemSaysOfStandardOutput) {
  for (bool redirected : {false, true}) {
    ResetStartup();
    FakeOs().stdoutRedirected = redirected;
    InitProcess();
    EXPECT_EQ(OutputRedirected, redirected);
  }
}

struct RedirectCase {
  const char* name;
  bool handleValid;
  uint32_t fileType;
  bool redirected;
};

class Win32RedirectionTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(Win32RedirectionTest, OnlyACharacterDeviceOrAnInvalidHandleIsNotRedirected) {
  // Only a valid handle of the console type, or an invalid handle of any type, counts as not
  // redirected. A disk file, a pipe and the unknown type 0 all count as redirected.
  EXPECT_EQ(StdoutRedirectedFrom(GetParam().handleValid, GetParam().fileType),
            GetParam().redirected)
      << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Handles, Win32RedirectionTest,
    ::testing::Values(RedirectCase{"console", true, 2, false},
                      RedirectCase{"disk file", true, 1, true}, RedirectCase{"pipe", true, 3, true},
                      RedirectCase{"null handle (unknown type)", true, 0, true},
                      RedirectCase{"invalid handle", false, 0, false}));

TEST(OutputClasses, StreamsFollowTheClassAndRedirection) {
  for (bool redirected : {false, true}) {
    ResetStartup();
    OutputRedirected = redirected;
    PrintBanner("banner %d\n", 1);
    PrintFailure("failure %s\n", "x");
    PrintCue(".");
    PrintResult("result\n");
    PrintRefusal("refusal\n");
    // Banner, failure and result reach standard output. Failure, cue and refusal reach standard
    // error, and the banner joins them there only when output is redirected.
    EXPECT_EQ(FakeOs().out, "banner 1\nfailure x\nresult\n");
    EXPECT_EQ(FakeOs().err, std::string(redirected ? "banner 1\n" : "") + "failure x\n.refusal\n");
  }
}

TEST(OutputClasses, FailureGoesToStandardOutputFirst) {
  ResetStartup();
  PrintFailure("Communication error!\n");
  // A failure makes exactly two writes, standard output first ('O') and then standard error ('E').
  ASSERT_EQ(FakeOs().transcript.size(), 2u);
  EXPECT_EQ(FakeOs().transcript[0].first, 'O');
  EXPECT_EQ(FakeOs().transcript[1].first, 'E');
}

TEST(OutputClasses, BuildDateHasMonthDayAndYear) {
  std::string date = BuildDate();
  // Eleven characters with spaces at 3 and 6 fit a three-letter month, a two-character day and a
  // four-digit year.
  ASSERT_EQ(date.size(), 11u);
  EXPECT_EQ(date[3], ' ');
  EXPECT_EQ(date[6], ' ');
}

}  // namespace

namespace {

TEST(OutputClasses, LongMessagesAreWrittenWhole) {
  ResetStartup();
  // A 3000-character path must still arrive whole, and identical, on both streams.
  std::string path(3000, 'x');
  PrintFailure("INI file used: %s\n", path.c_str());
  std::string expected = "INI file used: " + path + "\n";
  EXPECT_EQ(FakeOs().out, expected);
  EXPECT_EQ(FakeOs().err, expected);
}

}  // namespace

namespace {

// The program's end: by the signal that stopped the run, else its status.
TEST(FinishProcess, EndsByTheSignalThatStoppedTheRun) {
  const struct {
    const char* name;
    StopCause cause;
    int signalNumber;
    int endedBy;
  } cases[] = {
      {"no stop", StopCause::kNone, 0, 0},
      {"Ctrl-C", StopCause::kSignal, 2, 2},
      {"a closed pipe", StopCause::kSignal, 13, 13},
      {"a device that hung up", StopCause::kDeviceGone, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetStartup();
    if (c.cause != StopCause::kNone) RequestStop(c.cause, c.signalNumber);
    // In the fake, FinishProcess(-1) returns -1. endedBySignal stays 0 when no signal stopped the
    // run, including the hang-up case.
    EXPECT_EQ(FinishProcess(-1), -1);  // the fake returns where the process would end
    EXPECT_EQ(FakeOs().endedBySignal, c.endedBy);
  }
}

TEST(FinishProcess, ASignalAfterAHangUpStillEndsTheProgramByIt) {
  ResetStartup();
  RequestStop(StopCause::kDeviceGone);
  RequestStop(StopCause::kSignal, 15);
  // The first stop cause is kept for the run's report, yet the later signal 15 still ends the
  // process.
  EXPECT_EQ(StopRequestCause(), StopCause::kDeviceGone);  // the run reports the hang-up
  FinishProcess(-1);
  EXPECT_EQ(FakeOs().endedBySignal, 15);
}

}  // namespace
