// The scripted access point is what every link and tool test stands on: check
// the behaviour those tests rely on (reply lengths, short reads and their
// time-out, the watch queue and its ready times).
#include <gtest/gtest.h>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "platform/serial.h"

namespace {

// Each test starts from reset OS and access-point doubles, with port slot 0 opened through the
// Windows device path for COM5.
class FakeAccessPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeApReset();
    ASSERT_TRUE(ComOpen(0, "\\\\.\\COM5"));
  }
  void TearDown() override { ComClose(0); }

  // One command: write the frame, read `asked` bytes.
  FakeBytes Exchange(const FakeBytes& frame, int asked) {
    // Write the frame, then read; the purge afterwards drops any reply bytes beyond `asked`, so
    // each exchange starts with an empty input.
    ComWrite(0, static_cast<int32_t>(frame.size()), frame.data());
    // Filled with 0xEE, then cut to the count actually read, so a short read can never pass off
    // untouched bytes as reply data.
    FakeBytes reply(static_cast<size_t>(asked), 0xEE);
    int32_t got = ComRead(0, asked, reply.data());
    reply.resize(static_cast<size_t>(got));
    ComPurge(0);
    return reply;
  }
  // The fake clock counts file-time units, so the elapsed time is divided down to whole
  // milliseconds.
  uint64_t ElapsedMs(uint64_t since) const { return (FakeOs().now - since) / kFileTimeUnitsPerMs; }
};

// The reply echoes the 0xFF start and the length byte, puts status 6 in place of the command code,
// and zero-fills the remaining bytes of the command's length. Both frames are recorded.
TEST_F(FakeAccessPointTest, DefaultReplyIsStatusSixWithZeroDataOfTheCommandLength) {
  EXPECT_EQ(FakeHex(Exchange({0xFF, 0x04, 0x07, 0, 0, 0, 0}, 7)), "ff 06 07 00 00 00 00");
  EXPECT_EQ(FakeHex(Exchange({0xFF, 0x07, 0x03}, 3)), "ff 06 03");
  EXPECT_EQ(FakeAp().frames.size(), 2u);
}

// With 4 bytes asked, a short reply (2 bytes) or none at all costs the same time-out: 20 ms per
// asked byte plus 40 ms, which is 120 ms.
TEST_F(FakeAccessPointTest, ShortReplyReturnsTheShortCountAfterTheDriverTimeOut) {
  FakeAp().scripts[0x01].deliver = 2;
  uint64_t start = FakeOs().now;
  EXPECT_EQ(Exchange({0xFF, 0x01, 0x04, 0x00}, 4).size(), 2u);
  EXPECT_EQ(ElapsedMs(start), 20u * 4 + 40);
  FakeAp().scripts[0x01].silent = true;
  start = FakeOs().now;
  EXPECT_EQ(Exchange({0xFF, 0x01, 0x04, 0x00}, 4).size(), 0u);
  EXPECT_EQ(ElapsedMs(start), 20u * 4 + 40);
}

// roundTripMs is charged once per frame, so one exchange takes exactly 3 ms.
TEST_F(FakeAccessPointTest, RoundTripTimeIsChargedPerFrame) {
  FakeAp().roundTripMs = 3;
  uint64_t start = FakeOs().now;
  Exchange({0xFF, 0x07, 0x03}, 3);
  EXPECT_EQ(ElapsedMs(start), 3u);
}

// The scripted 5-byte reply fills only the 3 bytes asked. The purge discards AA BB, so the next
// default reply is not mixed with them.
TEST_F(FakeAccessPointTest, PurgeDropsALateOrLongerReply) {
  FakeAp().respond = [](const FakeBytes&) -> std::optional<FakeBytes> {
    return FakeBytes{0xFF, 0x06, 0x03, 0xAA, 0xBB};
  };
  EXPECT_EQ(Exchange({0xFF, 0x07, 0x03}, 3).size(), 3u);
  FakeAp().respond = nullptr;
  EXPECT_EQ(FakeHex(Exchange({0xFF, 0x07, 0x03}, 3)), "ff 06 03");
}

// The 0x31 frame's payload from byte 3 is passed to the watch, and both packets it answers become
// ready 25 ms later. Buffer status (0x32) shows 1 in byte 3 while a packet waits, and 0 otherwise.
// A 0x33 read hands over one packet, whose byte 18 shows up at reply byte 21. All three status
// queries are counted.
TEST_F(FakeAccessPointTest, WatchRepliesQueueBehindBufferStatusUntilReady) {
  FakeAp().watchReplyDelayMs = 25;
  FakeAp().watch = [](const FakeBytes& request) {
    return std::vector<FakeBytes>{FakeWatchPacket({{0, request[0]}, {18, 1}}),
                                  FakeWatchPacket({{0, request[0]}, {18, 2}})};
  };
  FakeBytes send = {0xFF, 0x31, 0x16, 0x40};
  send.resize(22, 0);
  Exchange(send, 3);
  ASSERT_EQ(FakeAp().watchRequests.size(), 1u);
  EXPECT_EQ(FakeAp().watchRequests[0][0], 0x40);

  EXPECT_EQ(Exchange({0xFF, 0x32, 0x03}, 4)[3], 0);    // not ready yet
  EXPECT_EQ(Exchange({0xFF, 0x33, 0x03}, 22)[21], 0);  // nothing handed over
  OsSleep(25);
  EXPECT_EQ(Exchange({0xFF, 0x32, 0x03}, 4)[3], 1);
  EXPECT_EQ(Exchange({0xFF, 0x33, 0x03}, 22)[21], 1);  // oldest first
  EXPECT_EQ(Exchange({0xFF, 0x33, 0x03}, 22)[21], 2);
  EXPECT_EQ(Exchange({0xFF, 0x32, 0x03}, 4)[3], 0);
  EXPECT_EQ(FakeAp().bufferStatusQueries, 3);
}

// A non-zero status scripted for 0x31 refuses the packet, so nothing is forwarded to the watch.
TEST_F(FakeAccessPointTest, RefusedPacketNeverReachesTheWatch) {
  FakeAp().scripts[0x31].status = 5;
  FakeBytes send = {0xFF, 0x31, 0x16};
  send.resize(22, 0);
  Exchange(send, 3);
  EXPECT_TRUE(FakeAp().watchRequests.empty());
}

// Without a successful open, a write fails, a read returns nothing and no frame is recorded.
// openFails makes the open fail and leaves the port closed.
TEST(FakeAccessPointPort, ClosedPortWritesNothingAndReadsNothing) {
  FakeOsReset();
  FakeApReset();
  const uint8_t frame[] = {0xFF, 0x07, 0x03};
  uint8_t reply[3] = {};
  EXPECT_FALSE(ComWrite(0, 3, frame));
  EXPECT_EQ(ComRead(0, 3, reply), 0);
  EXPECT_TRUE(FakeAp().frames.empty());
  FakeAp().openFails = true;
  EXPECT_FALSE(ComOpen(0, "\\\\.\\COM9"));
  EXPECT_FALSE(FakeAp().open);
}

}  // namespace
