// The time sampling pass against the scripted access point and watch.
#include "sync/time_samples.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
  // The scripted watch's counts lie up to 0.03 ms past its milliseconds.
  EXPECT_LT(stats.stdDevMs, 0.05);
}

struct StampCase {
  uint32_t replyDelayMs;      // the reply is ready this long after the send began
  int64_t receiveAfterUnits;  // expected receive stamp after the send stamp
};

class ReceiveStampTest : public TimeSamplingTest,
                         public ::testing::WithParamInterface<StampCase> {};

// Every frame to the access point costs 1 ms, answered as it is written; the
// polls sleep 1 ms first. The send runs from 0 to 1 ms, the status queries
// from 2 to 3 ms, 4 to 5 ms, and so on. The reply is taken to have arrived
// halfway between the middles of the last exchange that did not find it and
// of the query that did.
TEST_P(ReceiveStampTest, IsHalfwayThroughTheWindowTheReplyArrivedIn) {
  FakeAp().roundTripMs = 1;
  FakeWatchClock().replyDelayMs = GetParam().replyDelayMs;
  std::vector<uint64_t> sendAt;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x31) sendAt.push_back(FakeOs().now);
    return std::nullopt;
  };
  ASSERT_TRUE(TakeTimeSamples(3, 8, bufferStatus));
  ASSERT_EQ(sendAt.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(TimeSamples().records[i].sendTime, sendAt[i]) << i;
    EXPECT_EQ(FileTimeDiff(TimeSamples().records[i].receiveTime, TimeSamples().records[i].sendTime),
              GetParam().receiveAfterUnits)
        << i;
  }
  // (The query that drops late replies before each request does not pause.)
  for (uint32_t ms : FakeOs().sleeps) EXPECT_TRUE(ms == 1u || ms == 0u) << ms;
}

INSTANTIATE_TEST_SUITE_P(Windows, ReceiveStampTest,
                         ::testing::Values(
                             // Found by the first query (2-3 ms): after the send's middle, 0.5 ms.
                             StampCase{1, 15 * kMs / 10},
                             // Not found at 2-3 ms, found at 4-5 ms.
                             StampCase{4, 35 * kMs / 10},
                             // Found by the fourth query (8-9 ms), after the third (6-7 ms).
                             StampCase{7, 75 * kMs / 10}));

TEST_F(TimeSamplingTest, SymmetricPathGivesTheTrueDifferenceWithinHalfAPoll) {
  // The watch reads its clock 5 ms after the request and its reply is ready
  // 10 ms after it: the true midpoint. The reply is found by the query at
  // 10 ms (the one at 9 ms did not), so the midpoint is taken at 4.75 ms.
  FakeWatchClock().offsetMs = -37;
  FakeWatchClock().readDelayMs = 5;
  FakeWatchClock().replyDelayMs = 10;
  ASSERT_TRUE(TakeTimeSamples(3, 8, bufferStatus));
  const ClockStatistics stats = EstimateClock(TimeSamples()).figures;
  ASSERT_TRUE(stats.ok);
  EXPECT_EQ(stats.averageDelayUnits, 95 * kMs / 10);
  // -37 ms, 0.25 ms later than the midpoint taken, and the count's excess.
  EXPECT_NEAR(static_cast<double>(stats.averageUnits) / kMs, -37 + 0.25, 0.035);
  EXPECT_EQ(stats.averageMs, -37);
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
  // The request and kMaxLostReplies more, each: the query that drops late
  // replies, then the polls.
  EXPECT_EQ(FakeWatchClock().requestsOf[0x02], 1 + kMaxLostReplies);
  EXPECT_EQ(FakeAp().bufferStatusQueries, (1 + kMaxLostReplies) * (1 + kSamplePolls));
  EXPECT_EQ(FakeOs().err, "");
}

// A reply lost on its way (never answered, or its read refused although it
// was reported waiting) costs the sample a retake, not the pass; only past
// kMaxLostReplies in a pass does the pass end, storing nothing more.
struct LostReplyCase {
  const char* name;
  std::vector<int> refusedReads;  // reads (from 1) the access point refuses
  std::vector<int> unanswered;    // time requests (from 0) the watch does not answer
  bool complete;
  int stored;
  uint16_t bufferStatus;  // left by the pass
};

void PrintTo(const LostReplyCase& c, std::ostream* os) { *os << c.name; }

class LostReplyTest : public TimeSamplingTest,
                      public ::testing::WithParamInterface<LostReplyCase> {};

TEST_P(LostReplyTest, CostsARetakeWithinTheBound) {
  const LostReplyCase& c = GetParam();
  int reads = 0;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] != 0x33) return std::nullopt;
    ++reads;
    for (int refused : c.refusedReads)
      if (reads == refused) return FakeApReply(0x33, 0);
    return std::nullopt;
  };
  int timeRequests = 0;
  FakeWatchClock().swallow = [&](const FakeBytes& request) {
    if (request[0] != 0x02) return false;
    const int number = timeRequests++;
    for (int silent : c.unanswered)
      if (number == silent) return true;
    return false;
  };
  EXPECT_EQ(TakeTimeSamples(6, 8, bufferStatus), c.complete);
  EXPECT_EQ(TimeSamples().count, c.stored);
  EXPECT_EQ(bufferStatus, c.bufferStatus);
  EXPECT_EQ(FakeOs().err, std::string(static_cast<size_t>(c.stored), '.'));
  for (int i = 0; i < TimeSamples().count; ++i)
    EXPECT_NE(TimeSamples().records[i].minute, 0) << "a sample from a refused read, " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostReplyTest,
    ::testing::Values(LostReplyCase{"one read refused", {3}, {}, true, 6, 1},
                      LostReplyCase{"one reply never came", {}, {2}, true, 6, 1},
                      LostReplyCase{"a read refused and a reply lost", {3}, {4}, true, 6, 1},
                      LostReplyCase{"one loss too many: refused reads", {3, 5, 7}, {}, false, 2, 1},
                      LostReplyCase{
                          "one loss too many: replies never came", {}, {1, 2, 3}, false, 1, 0}));

// A reply so late that its request gave up waiting is asked again, and the
// late reply lands in a later exchange, where it is taken for that sample:
// the pass cannot tell (the series can: zones/clock.h, JudgeSeries).
TEST_F(TimeSamplingTest, AReplyPastItsWaitIsAskedAgainAndLandsInALaterExchange) {
  FakeWatchClock().offsetMs = 250;
  FakeWatchClock().replyDelayMs = 100;
  FakeWatchClock().readDelayMs = 50;
  FakeAp().lateWatchReplies = {{3, 1650}};  // the fourth reply, ready 1.75 s after its request
  ASSERT_TRUE(TakeTimeSamples(8, 8, bufferStatus));
  EXPECT_EQ(FakeWatchClock().timeRequests, 9);
  const ClockEstimate estimate = EstimateClock(TimeSamples());
  int offTheSeries = 0;
  for (int i = 2; i < 8; ++i)
    if (std::abs(estimate.samples[i].diffUnits / kMs - 250) > 1000) ++offTheSeries;
  EXPECT_EQ(offTheSeries, 1);
}

TEST_F(TimeSamplingTest, RetakeReplacesTheDroppedSamplesKeepingTheOthersInOrder) {
  FakeWatchClock().irqErrs = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_TRUE(TakeTimeSamples(6, 8, bufferStatus));
  const int32_t drop[] = {0, 3};
  ASSERT_TRUE(RetakeTimeSamples(drop, 2, 8, bufferStatus));
  ASSERT_EQ(TimeSamples().count, 6);
  std::vector<int> irqErrs;
  for (int i = 0; i < 6; ++i) irqErrs.push_back(TimeSamples().records[i].irq_err);
  EXPECT_EQ(irqErrs, (std::vector<int>{11, 12, 14, 15, 16, 17}));
  EXPECT_EQ(FakeOs().err, std::string(8, '.'));
}

// A reply that arrives after its request stopped waiting (here one queued
// before the pass) is dropped before the next request, not taken for it.
TEST_F(TimeSamplingTest, ALateReplyIsDroppedNotTakenForTheNextSample) {
  FakeApQueueWatchReply(FakeWatchPacket({{1, 0x01}, {2, 59}, {3, 59}, {18, 90}}));
  ASSERT_TRUE(TakeTimeSamples(3, 8, bufferStatus));
  for (int i = 0; i < 3; ++i) EXPECT_NE(TimeSamples().records[i].minute, 59) << i;
  EXPECT_EQ(FakeAp().watchRepliesRead.size(), 4u);  // the late one and the three samples
  EXPECT_TRUE(FakeAp().queue.empty());
}

TEST_F(TimeSamplingTest, ANewPassStartsAtCountZero) {
  ASSERT_TRUE(TakeTimeSamples(22, 8, bufferStatus));
  ASSERT_TRUE(TakeTimeSamples(12, 8, bufferStatus));
  EXPECT_EQ(TimeSamples().count, 12);
}

// A reply that comes slow but within its read's wait blurs the stamps of the
// sample it belongs to (the send's or a query's middle moves by half the
// delay): that sample is taken again, as one whose query went missing is,
// instead of pulling the average off.
struct SlowReplyCase {
  const char* name;
  uint8_t code;       // the command whose reply comes late
  bool findingQuery;  // 0x32: only the query that finds the reply waiting
};

void PrintTo(const SlowReplyCase& c, std::ostream* os) { *os << c.name; }

class SlowReplyTest : public TimeSamplingTest,
                      public ::testing::WithParamInterface<SlowReplyCase> {};

TEST_P(SlowReplyTest, TheSampleItBlurredIsTakenAgain) {
  const SlowReplyCase c = GetParam();
  FakeWatchClock().offsetMs = -37;
  FakeWatchClock().readDelayMs = 5;
  FakeWatchClock().replyDelayMs = 10;
  // The third sample's (the first that counts) reply of that kind comes 60 ms late.
  int sends = 0;
  bool slowDone = false, waitingReply = false;
  FakeAp().alterReply = [&](const FakeBytes& frame, const FakeBytes& reply) {
    if (frame[1] == 0x31) ++sends;
    waitingReply = reply.size() > 3 && reply[3] == 1;
    return reply;
  };
  FakeAp().replyDelayMs = [&](const FakeBytes& frame) -> uint32_t {
    if (slowDone || sends != 3 || frame[1] != c.code || (c.findingQuery && !waitingReply)) return 0;
    slowDone = true;
    return 60;
  };
  ASSERT_TRUE(TakeTimeSamples(4, 8, bufferStatus));
  ASSERT_TRUE(slowDone);
  const ClockStatistics stats = EstimateClock(TimeSamples()).figures;
  ASSERT_TRUE(stats.ok);
  EXPECT_NEAR(static_cast<double>(stats.averageUnits) / kMs, -37 + 0.25, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlowReplyTest,
                         ::testing::Values(SlowReplyCase{"the send", 0x31, false},
                                           SlowReplyCase{"the query finding the reply", 0x32, true},
                                           SlowReplyCase{"a query before it", 0x32, false}));

}  // namespace

namespace {

// The replies a pass may lose are the pass's, its retakes included: a watch
// that keeps losing them cannot stretch the pass retake by retake.
TEST_F(TimeSamplingTest, RepliesLostInARetakeCountWithThePass) {
  int timeRequests = 0;
  FakeWatchClock().swallow = [&](const FakeBytes& request) {
    if (request[0] != 0x02) return false;
    const int number = timeRequests++;
    return number == 1 || number == 2 || number == 6;
  };
  ASSERT_TRUE(TakeTimeSamples(4, 8, bufferStatus));  // two replies lost
  const int32_t drop[] = {0};
  EXPECT_FALSE(RetakeTimeSamples(drop, 1, 8, bufferStatus));  // the third
  EXPECT_EQ(TimeSamples().count, 3);
}

}  // namespace
