#include <gtest/gtest.h>

#include "fakes/fake_os.h"
#include "platform/output.h"
#include "platform/startup.h"

namespace {

void ResetStartup() {
  FakeOsReset();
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
  EXPECT_EQ(TimerPeriodMs, GetParam().expectedPeriod);
  EXPECT_EQ(FakeOs().timerPeriodBegun, GetParam().expectedPeriod);
  EXPECT_TRUE(FakeOs().priorityRaised);
}

INSTANTIATE_TEST_SUITE_P(DeviceMinimums, TimerPeriodTest,
                         ::testing::Values(PeriodCase{0, 1}, PeriodCase{1, 1}, PeriodCase{2, 2},
                                           PeriodCase{16, 16}));

struct RedirectCase {
  const char* name;
  bool handleValid;
  uint32_t fileType;
  bool redirected;
};

class RedirectionTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectionTest, OnlyACharacterDeviceOrAnInvalidHandleIsNotRedirected) {
  ResetStartup();
  FakeOs().stdoutValid = GetParam().handleValid;
  FakeOs().stdoutFileType = GetParam().fileType;
  InitProcess();
  EXPECT_EQ(OutputRedirected, GetParam().redirected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Handles, RedirectionTest,
    ::testing::Values(RedirectCase{"console", true, 2, false}, RedirectCase{"disk file", true, 1, true},
                      RedirectCase{"pipe", true, 3, true},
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
    EXPECT_EQ(FakeOs().out, "banner 1\nfailure x\nresult\n");
    EXPECT_EQ(FakeOs().err,
              std::string(redirected ? "banner 1\n" : "") + "failure x\n.refusal\n");
  }
}

TEST(OutputClasses, FailureGoesToStandardOutputFirst) {
  ResetStartup();
  PrintFailure("Communication error!\n");
  ASSERT_EQ(FakeOs().transcript.size(), 2u);
  EXPECT_EQ(FakeOs().transcript[0].first, 'O');
  EXPECT_EQ(FakeOs().transcript[1].first, 'E');
}

TEST(OutputClasses, BuildDateHasMonthDayAndYear) {
  std::string date = BuildDate();
  ASSERT_EQ(date.size(), 11u);
  EXPECT_EQ(date[3], ' ');
  EXPECT_EQ(date[6], ' ');
}

}  // namespace

namespace {

TEST(OutputClasses, LongMessagesAreWrittenWhole) {
  ResetStartup();
  std::string path(3000, 'x');
  PrintFailure("INI file used: %s\n", path.c_str());
  std::string expected = "INI file used: " + path + "\n";
  EXPECT_EQ(FakeOs().out, expected);
  EXPECT_EQ(FakeOs().err, expected);
}

}  // namespace
