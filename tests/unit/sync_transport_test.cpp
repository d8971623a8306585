// The retrying sync exchange: how many times it sends, how long it polls, how
// it judges tags, and what it leaves in the caller's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "link/ap_commands.h"
#include "link/rux.h"
#include "link/sync.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;

class SyncExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeApReset();
    RUX_CloseCOM();
    char path[] = "\\\\.\\COM5";
    ASSERT_TRUE(RUX_OpenCOM(path, 115200, 30, false, false));
    request_ = FakeWatchPacket({{0, 0x40}});
    reply_.assign(kSyncPacketSize, kUntouched);
  }
  void TearDown() override { RUX_CloseCOM(); }

  bool Exchange(int32_t retries, uint8_t tag) {
    return SyncExchange(bufferStatus_, request_.data(), reply_.data(), retries, tag);
  }
  size_t Sends() const { return FakeApFramesWithCode(0x31).size(); }

  uint16_t bufferStatus_ = 0xBEEF;
  FakeBytes request_;
  FakeBytes reply_;
};

struct SilentWatchCase {
  int32_t retries;
  int attempts;
};

class SilentWatchTest : public SyncExchangeTest,
                        public ::testing::WithParamInterface<SilentWatchCase> {};

// The access point answers every query but no reply ever waits.
TEST_P(SilentWatchTest, PollsEveryAttemptOutAndEndsTrueWithoutAReply) {
  EXPECT_TRUE(Exchange(GetParam().retries, 90));
  EXPECT_EQ(Sends(), static_cast<size_t>(GetParam().attempts));
  EXPECT_EQ(FakeAp().bufferStatusQueries, GetParam().attempts * 150);
  EXPECT_EQ(bufferStatus_, 0);
  EXPECT_TRUE(FakeApFramesWithCode(0x33).empty());
  EXPECT_EQ(FakeHex(reply_), FakeHex(FakeBytes(kSyncPacketSize, kUntouched)));
  const auto& sleeps = FakeOs().sleeps;
  EXPECT_EQ(sleeps.size(), static_cast<size_t>(GetParam().attempts * 150));
  EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](uint32_t ms) { return ms == 10; }));
}

INSTANTIATE_TEST_SUITE_P(Retries, SilentWatchTest,
                         ::testing::Values(SilentWatchCase{0, 1}, SilentWatchCase{2, 3},
                                           SilentWatchCase{4, 5}, SilentWatchCase{-1, 1},
                                           SilentWatchCase{INT32_MIN, 1}));

struct TagCase {
  const char* name;
  uint8_t expectedTag;
  std::vector<int> replyTags;  // per attempt: the reply's byte 18, -1 for no reply
  int32_t retries;
  size_t sends;
  uint16_t bufferStatus;
  int keptTag;  // byte 18 left in the caller's reply, -1 untouched
};

class TagTest : public SyncExchangeTest, public ::testing::WithParamInterface<TagCase> {};

TEST_P(TagTest, RetriesOnlyWhileAttemptsRemain) {
  const TagCase& c = GetParam();
  size_t attempt = 0;
  FakeAp().watch = [&](const FakeBytes& request) {
    std::vector<FakeBytes> replies;
    int tag = attempt < c.replyTags.size() ? c.replyTags[attempt] : -1;
    ++attempt;
    if (tag >= 0)
      replies.push_back(FakeWatchPacket({{0, request[0]}, {18, static_cast<uint8_t>(tag)}}));
    return replies;
  };
  EXPECT_TRUE(Exchange(c.retries, c.expectedTag));
  EXPECT_EQ(Sends(), c.sends);
  EXPECT_EQ(bufferStatus_, c.bufferStatus);
  EXPECT_EQ(reply_[18], c.keptTag < 0 ? kUntouched : c.keptTag);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, TagTest,
    ::testing::Values(TagCase{"tag0AcceptsAnyReply", 0, {123}, 4, 1, 1, 123},
                      TagCase{"rightTagAtOnce", 90, {90}, 4, 1, 1, 90},
                      TagCase{"wrongThenRight", 165, {1, 165}, 4, 2, 1, 165},
                      TagCase{"wrongEveryTimeKeepsLastReply", 197, {1, 2, 3}, 2, 3, 1, 3},
                      TagCase{"wrongTagNoRetries", 92, {7}, 0, 1, 1, 7},
                      TagCase{"noReplyThenReply", 106, {-1, 106}, 1, 2, 1, 106},
                      TagCase{"replyOnlyAfterAttemptsUsedUp", 90, {-1, -1, 90}, 1, 2, 0, -1}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST_F(SyncExchangeTest, SleepsBeforeEveryQuery) {
  FakeAp().watchReplyDelayMs = 25;
  FakeAp().watch = [](const FakeBytes&) { return std::vector<FakeBytes>{FakeWatchPacket({})}; };
  EXPECT_TRUE(Exchange(0, 0));
  // Queried at 10, 20 and 30 ms after the send; ready from 25 ms.
  EXPECT_EQ(FakeAp().bufferStatusQueries, 3);
  EXPECT_EQ(FakeOs().sleeps, (std::vector<uint32_t>{10, 10, 10}));
  EXPECT_EQ(bufferStatus_, 1);
}

TEST_F(SyncExchangeTest, FailedReadLeavesTheCallersBytesAndIsTheResult) {
  FakeAp().watch = [](const FakeBytes&) {
    return std::vector<FakeBytes>{FakeWatchPacket({{18, 90}})};
  };
  FakeAp().scripts[0x33].status = 5;
  EXPECT_FALSE(Exchange(1, 90));
  EXPECT_EQ(Sends(), 2u);
  EXPECT_EQ(bufferStatus_, 1);
  EXPECT_EQ(FakeHex(reply_), FakeHex(FakeBytes(kSyncPacketSize, kUntouched)));
}

TEST_F(SyncExchangeTest, ShortReadFailsAndLeavesTheCallersBytes) {
  FakeAp().watch = [](const FakeBytes&) {
    return std::vector<FakeBytes>{FakeWatchPacket({{0, 1}, {18, 90}})};
  };
  FakeAp().scripts[0x33].deliver = 21;
  EXPECT_FALSE(Exchange(0, 90));
  EXPECT_EQ(ApLastStatus, 0);
  EXPECT_EQ(FakeHex(reply_), FakeHex(FakeBytes(kSyncPacketSize, kUntouched)));
}

TEST_F(SyncExchangeTest, SilentAccessPointEndsFalseWithStatusZero) {
  FakeAp().scripts[0x32].silent = true;
  EXPECT_FALSE(Exchange(1, 90));
  EXPECT_EQ(Sends(), 2u);
  EXPECT_EQ(bufferStatus_, 0);
}

// A query that fails (status 5) does not end the polling: the exchange goes
// on asking until a query succeeds with a reply waiting.
TEST_F(SyncExchangeTest, FailedQueriesDoNotEndThePolling) {
  FakeAp().watch = [](const FakeBytes&) {
    return std::vector<FakeBytes>{FakeWatchPacket({{18, 90}})};
  };
  int queries = 0;
  FakeAp().respond = [&queries](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x32 && ++queries <= 3) return FakeApReply(0x32, 5, {1});
    return std::nullopt;
  };
  EXPECT_TRUE(Exchange(0, 90));
  EXPECT_EQ(queries, 4);
  EXPECT_EQ(Sends(), 1u);
  EXPECT_EQ(bufferStatus_, 1);
  EXPECT_EQ(reply_[18], 90);
}

// A query refused with status 5 whose byte 3 reads 1 does not count as a
// reply waiting: nothing is read, and every attempt polls out.
TEST_F(SyncExchangeTest, RefusedQueryWithByteThreeOneLeadsToNoRead) {
  FakeAp().scripts[0x32] = FakeApScript{5, false, -1, {1}};
  EXPECT_FALSE(Exchange(1, 90));
  EXPECT_TRUE(FakeApFramesWithCode(0x33).empty());
  EXPECT_EQ(Sends(), 2u);
  EXPECT_EQ(FakeAp().bufferStatusQueries, 300);
  EXPECT_EQ(FakeHex(reply_), FakeHex(FakeBytes(kSyncPacketSize, kUntouched)));
}

TEST_F(SyncExchangeTest, RequestReachesTheWatchUnchanged) {
  request_ = FakeWatchPacket({{0, 0x50}, {1, 0xFF}, {17, 0x18}, {18, 0x0D}});
  EXPECT_TRUE(Exchange(0, 0));
  ASSERT_EQ(FakeAp().watchRequests.size(), 1u);
  EXPECT_EQ(FakeHex(FakeAp().watchRequests[0]), FakeHex(request_));
}

TEST_F(SyncExchangeTest, MissingBuffersAreRefused) {
  EXPECT_FALSE(SyncExchange(bufferStatus_, nullptr, reply_.data(), 0, 0));
  EXPECT_FALSE(SyncExchange(bufferStatus_, request_.data(), nullptr, 0, 0));
  EXPECT_TRUE(FakeAp().frames.empty());
  EXPECT_EQ(bufferStatus_, 0xBEEF);
}

// ---- The one polling primitive

struct PollCase {
  const char* name;
  // Per query: the access point's status byte and the buffer status byte it
  // carries; queries past the list are answered 6 / 0.
  std::vector<std::pair<uint8_t, uint8_t>> answers;
  int32_t polls;
  bool waiting;
  int queries;
  bool lastQueryOk;
};

class PollForReplyTest : public SyncExchangeTest, public ::testing::WithParamInterface<PollCase> {};

TEST_P(PollForReplyTest, StopsAtTheFirstGoodWaitingStatusOnly) {
  const PollCase& c = GetParam();
  size_t query = 0;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] != 0x32) return std::nullopt;
    std::pair<uint8_t, uint8_t> answer{6, 0};
    if (query < c.answers.size()) answer = c.answers[query];
    ++query;
    return FakeApReply(0x32, answer.first, FakeBytes{answer.second});
  };
  bool lastQueryOk = !c.lastQueryOk;
  EXPECT_EQ(PollForReply(bufferStatus_, c.polls, 7, &lastQueryOk), c.waiting) << c.name;
  EXPECT_EQ(static_cast<int>(query), c.queries) << c.name;
  EXPECT_EQ(lastQueryOk, c.lastQueryOk) << c.name;
  EXPECT_EQ(FakeOs().sleeps, std::vector<uint32_t>(static_cast<size_t>(c.queries), 7)) << c.name;
  EXPECT_TRUE(FakeApFramesWithCode(0x33).empty()) << c.name;  // polling never reads
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PollForReplyTest,
    ::testing::Values(
        PollCase{"waitingAtOnce", {{6, 1}}, 5, true, 1, true},
        PollCase{"waitingOnTheThird", {{6, 0}, {6, 0}, {6, 1}}, 5, true, 3, true},
        PollCase{"failedQueryDoesNotEndThePolling", {{5, 0}, {6, 1}}, 5, true, 2, true},
        PollCase{
            "statusOneOfAFailedQueryNeverCounts", {{5, 1}, {5, 1}, {5, 1}}, 3, false, 3, false},
        PollCase{"otherStatusesAreNotWaiting", {{6, 2}, {6, 0x55}}, 2, false, 2, true},
        PollCase{"boundedByThePolls", {}, 4, false, 4, true},
        PollCase{"noPollsNoQuery", {{6, 1}}, 0, false, 0, false}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return info.param.name; });

// Each query costs 2 ms after a 7 ms sleep: they run from 7 to 9 ms, 16 to 18,
// 25 to 27 and 34 to 36 after the start. The window ends at the middle of the
// query that found the reply; it starts at the middle of the last successful
// query that did not, or where the caller put it.
TEST_F(SyncExchangeTest, PollNarrowsTheReplyWindowToTheMiddlesOfItsQueries) {
  struct {
    std::vector<std::pair<uint8_t, uint8_t>> answers;
    int64_t notWaitingMs;  // after the start; -1: the caller's value stays
    int64_t waitingMs;
  } cases[] = {
      {{{6, 1}}, -1, 8},
      {{{6, 0}, {6, 1}}, 8, 17},
      // The failed second query tells nothing: the window starts at the first.
      {{{6, 0}, {5, 0}, {6, 1}}, 8, 26},
      {{{6, 0}, {5, 0}, {6, 0}, {6, 1}}, 26, 35},
  };
  FakeAp().roundTripMs = 2;
  for (const auto& c : cases) {
    size_t query = 0;
    FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
      if (frame[1] != 0x32) return std::nullopt;
      const std::pair<uint8_t, uint8_t> answer = c.answers[query++];
      return FakeApReply(0x32, answer.first, FakeBytes{answer.second});
    };
    const uint64_t start = FakeOs().now;
    const uint64_t callers = start - 5;
    ReplyWindow window{callers, 0};
    EXPECT_TRUE(PollForReply(bufferStatus_, 10, 7, nullptr, &window));
    EXPECT_EQ(window.notWaiting,
              c.notWaitingMs < 0 ? callers : start + c.notWaitingMs * kFileTimeUnitsPerMs)
        << c.answers.size();
    EXPECT_EQ(window.waiting, start + c.waitingMs * kFileTimeUnitsPerMs) << c.answers.size();
  }
}

TEST(ClockMiddle, IsHalfwayAndTruncatesTowardTheFirstReading) {
  EXPECT_EQ(ClockMiddle(1000, 1010), 1005u);
  EXPECT_EQ(ClockMiddle(1000, 1003), 1001u);
  EXPECT_EQ(ClockMiddle(1010, 1000), 1005u);  // a clock that stepped back
  EXPECT_EQ(ClockMiddle(0xFFFFFFFFull, 0x100000001ull), 0x100000000ull);
}

TEST(SyncClosedPort, ExchangeSendsNothingAndKeepsTheCallersValues) {
  FakeOsReset();
  FakeApReset();
  RUX_CloseCOM();
  uint16_t bufferStatus = 0xBEEF;
  FakeBytes request(kSyncPacketSize, 0x40), reply(kSyncPacketSize, kUntouched);
  EXPECT_FALSE(SyncExchange(bufferStatus, request.data(), reply.data(), 0, 90));
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_EQ(bufferStatus, 0xBEEF);
  EXPECT_TRUE(FakeAp().frames.empty());
  EXPECT_EQ(FakeHex(reply), FakeHex(FakeBytes(kSyncPacketSize, kUntouched)));
}

}  // namespace

namespace {

// A stop request (the user's signal) during the polling: no further query and
// no further attempt, and the exchange is not done, whatever attempts remain.
TEST_F(SyncExchangeTest, AStopEndsThePollingAndTheRetriesAtOnce) {
  FakeOs().stopAt = FakeOs().now + 55 * kFileTimeUnitsPerMs;  // during the first attempt
  EXPECT_FALSE(Exchange(4, 90));
  EXPECT_EQ(Sends(), 1u);
  EXPECT_LE(FakeAp().bufferStatusQueries, 6);
  uint16_t status = 0;
  EXPECT_FALSE(PollForReply(status, 150, 10));
  EXPECT_LE(FakeAp().bufferStatusQueries, 6);  // not one more query
}

}  // namespace

namespace {

// Whether a request went out, as the tools report a write and mark it in the
// rate log: a stop request or a closed port holds it back; the access point's
// refusal does not (the frame was written).
TEST_F(SyncExchangeTest, ARequestCountsAsWrittenOnlyWhenItsFrameWentOut) {
  const struct {
    const char* name;
    bool stop;
    bool portOpen;
    uint8_t apStatus;
    bool written;
  } cases[] = {
      {"accepted", false, true, 6, true},
      {"refused by the access point", false, true, 5, true},
      {"after a stop request", true, true, 6, false},
      {"on a closed port", false, false, 6, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    FakeAp().scripts[0x31].status = c.apStatus;
    if (!c.portOpen) RUX_CloseCOM();
    if (c.stop) RequestStop(StopCause::kSignal);
    RUX_SYNC_SendPacket(request_.data());
    EXPECT_EQ(SyncLastPacketWritten(), c.written);
    EXPECT_EQ(Sends(), c.written ? 1u : 0u);
    ClearStopRequest();
  }
}

}  // namespace
