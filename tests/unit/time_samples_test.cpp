// The time sampling pass against the scripted access point and watch.
#include "sync/time_samples.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_watch_clock.h"
#include "link/rux.h"
#include "tools/clock_report.h"
#include "zones/clock.h"

namespace {

constexpr int64_t kMs = kFileTimeUnitsPerMillisecond;

class TimeSamplingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeApReset();
    FakeWatchClockReset();
    ClearTimeSamples();
    char port[] = "\\\\.\\COM5";
    ASSERT_TRUE(RUX_OpenCOM(port, 115200, 30, false, false));
  }
  void TearDown() override { RUX_CloseCOM(); }

  uint16_t bufferStatus = 1;
};

TEST_F(TimeSamplingTest, StoresTheAskedNumberWithADotEach) {
  FakeWatchClock().offsetMs = 250;
  FakeWatchClock().irqErrs = {7, 8, 9};
  ASSERT_TRUE(TakeTimeSamples(22, 8, bufferStatus));
  EXPECT_EQ(bufferStatus, 1);
  EXPECT_EQ(TimeSamples().count, 22);
  EXPECT_EQ(FakeOs().err, std::string(22, '.'));
  EXPECT_EQ(FakeWatchClock().timeRequests, 22);
  EXPECT_EQ(TimeSamples().records[1].irq_err, 8);
  for (const FakeBytes& request : FakeAp().watchRequests) {
    EXPECT_EQ(FakeHex(request), FakeHex(FakeWatchPacket({{0, 0x02}})));
  }
  const ClockStatistics stats = PrintClockEstimate(EstimateClock(TimeSamples()));
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.used, 20);
  EXPECT_EQ(stats.averageMs, 250);
  EXPECT_EQ(stats.stdDevMs, 0.0);
}

TEST_F(TimeSamplingTest, TimeStampsBracketTheExchangeAndNothingElse) {
  // Each frame to the access point costs 1 ms; the reply is ready after 4 ms.
  FakeAp().roundTripMs = 1;
  std::vector<uint64_t> sendAt, readAt;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x31) sendAt.push_back(FakeOs().now);
    if (frame[1] == 0x33) readAt.push_back(FakeOs().now + kMs);  // after its 1 ms
    return std::nullopt;
  };
  ASSERT_TRUE(TakeTimeSamples(3, 8, bufferStatus));
  ASSERT_EQ(sendAt.size(), 3u);
  ASSERT_EQ(readAt.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TimeSamples().records[i].sendTime, sendAt[i]) << i;
    EXPECT_EQ(TimeSamples().records[i].receiveTime, readAt[i]) << i;
  }
  // Polls sleep 1 ms each, alertable.
  for (uint32_t ms : FakeOs().sleeps) EXPECT_EQ(ms, 1u);
}

TEST_F(TimeSamplingTest, SubSecondComesFromTheGivenPosition) {
  for (bool extended : {false, true}) {
    SetUp();
    FakeWatchClock().extended = extended;
    FakeWatchClock().readDelayMs = 0;
    FakeOs().now = FakeFileTime(2026, 12, 17, 10, 20, 30, 640);
    ASSERT_TRUE(TakeTimeSamples(1, extended ? 14 : 8, bufferStatus));
    EXPECT_EQ(TimeSamples().records[0].subSecond, FakeSubSecondFor(640)) << extended;
    EXPECT_EQ(TimeSamples().records[0].minute, 20);
    EXPECT_EQ(TimeSamples().records[0].second, 30);
    RUX_CloseCOM();
  }
}

TEST_F(TimeSamplingTest, NoSampleRepliesAreRepeatedAndNotCounted) {
  FakeWatchClock().noSampleAt = {0, 5, 6, 7, 20};
  ASSERT_TRUE(TakeTimeSamples(22, 8, bufferStatus));
  EXPECT_EQ(TimeSamples().count, 22);
  EXPECT_EQ(FakeWatchClock().timeRequests, 27);
  EXPECT_EQ(FakeOs().err, std::string(22, '.'));
  // The no-sample reply's other bytes never reach the table.
  for (int i = 0; i < 22; ++i) EXPECT_NE(TimeSamples().records[i].minute, 0x3B) << i;
}

TEST_F(TimeSamplingTest, EndlessNoSampleRepliesEndThePassAsFailed) {
  FakeWatchClock().noSampleFrom = 3;
  EXPECT_FALSE(TakeTimeSamples(22, 8, bufferStatus));
  EXPECT_EQ(TimeSamples().count, 3);
  // The first try and kMaxNoSampleRepeats repeats for sample 3.
  EXPECT_EQ(FakeWatchClock().timeRequests, 3 + 1 + kMaxNoSampleRepeats);
  EXPECT_EQ(FakeOs().err, "...");
}

TEST_F(TimeSamplingTest, RepeatBoundCountsOnlyRepeatsInARow) {
  std::set<int> noSample;
  // kMaxNoSampleRepeats repeats before every sample: each stays within bound.
  int number = 0;
  for (int sample = 0; sample < 3; ++sample) {
    for (int r = 0; r < kMaxNoSampleRepeats; ++r) noSample.insert(number++);
    ++number;
  }
  FakeWatchClock().noSampleAt = noSample;
  EXPECT_TRUE(TakeTimeSamples(3, 8, bufferStatus));
  EXPECT_EQ(TimeSamples().count, 3);
}

TEST_F(TimeSamplingTest, NoReplyEndsThePassWithTheStatusShowingIt) {
  FakeWatchClock().answers = false;
  EXPECT_FALSE(TakeTimeSamples(22, 8, bufferStatus));
  EXPECT_EQ(bufferStatus, 0);
  EXPECT_EQ(TimeSamples().count, 0);
  EXPECT_EQ(FakeAp().bufferStatusQueries, kSamplePolls);
  EXPECT_EQ(FakeOs().err, "");
}

TEST_F(TimeSamplingTest, FailedReadAfterAWaitingReplyStoresNothing) {
  // The third read is refused by the access point although a reply waits.
  int reads = 0;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x33 && ++reads == 3) return FakeApReply(0x33, 0);
    return std::nullopt;
  };
  EXPECT_FALSE(TakeTimeSamples(22, 8, bufferStatus));
  EXPECT_EQ(bufferStatus, 1);  // the status still says a reply waits
  EXPECT_EQ(TimeSamples().count, 2);
  EXPECT_EQ(FakeOs().err, "..");
}

TEST_F(TimeSamplingTest, ANewPassStartsAtCountZero) {
  ASSERT_TRUE(TakeTimeSamples(22, 8, bufferStatus));
  ASSERT_TRUE(TakeTimeSamples(12, 8, bufferStatus));
  EXPECT_EQ(TimeSamples().count, 12);
}

}  // namespace
