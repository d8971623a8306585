// Access point commands: the bytes of every frame, the reply each one reads,
// its pause and purges, how its reply is judged and decoded, and what each
// does on a closed port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "link/ap_commands.h"
#include "link/rux.h"
#include "link/sync.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint16_t kSentinel16 = 0xBEEF;
constexpr uint32_t kSentinel32 = 0xDEADBEEF;
constexpr uint8_t kSentinelByte = 0xEE;
constexpr uint8_t kUntouchedStatus = 0x77;

template <typename T>
std::string Describe(T value, T sentinel) {
  return value == sentinel ? "untouched" : std::to_string(value);
}

std::string DescribePacket(const uint8_t* packet) {
  for (int i = 0; i < kSyncPacketSize; ++i) {
    if (packet[i] != kSentinelByte) return FakeHex(FakeBytes(packet, packet + kSyncPacketSize));
  }
  return "untouched";
}

FakeBytes Counting(int size) {
  FakeBytes bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return bytes;
}

using Call = std::function<bool(std::string& out)>;

// The call of an operation that hands back nothing: its output is "none".
Call NoOutput(std::function<bool()> operation) {
  return [operation](std::string& out) {
    out = "none";
    return operation();
  };
}

// The call of an operation that writes its output through a reference, which
// starts at `sentinel`: the output is the value written, or "untouched".
template <typename T>
Call WithOutput(bool (*operation)(T&), T sentinel) {
  return [operation, sentinel](std::string& out) {
    T value = sentinel;
    const bool result = operation(value);
    out = Describe(value, sentinel);
    return result;
  };
}

// One operation and what it must do. The defaults are those of an operation
// without output that pauses 1 ms.
struct Op {
  const char* name = "";
  uint8_t code = 0;
  Call call = {};
  const char* frame = "";  // bytes written
  int replyBytes = 3;      // bytes read: 3 + reply data length
  std::vector<uint32_t> sleeps = {1};
  bool purgeFirst = false;
  FakeBytes replyData = {};      // data the access point answers in the decoding case
  const char* decoded = "none";  // the output on that reply
  // On a closed port: the status left (kUntouchedStatus: unchanged), the output.
  uint8_t closedStatus = 0;
  const char* closedOut = "none";
  // Output after a refused (status 5) and after a short reply: only the buffer
  // status query writes its reply byte 3 on failure.
  const char* refusedOut = "none";
  const char* shortOut = "none";
};

const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = {
      {.name = "GetStatus",
       .code = 0x00,
       .call = WithOutput(RUX_GetStatus, kSentinel16),
       .frame = "ff 00 04 00",
       .replyBytes = 4,
       .purgeFirst = true,
       .replyData = {0x2A},
       .decoded = "42",
       .closedStatus = kUntouchedStatus,
       .closedOut = "7",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "Reset",
       .code = 0x01,
       .call = NoOutput(RUX_Reset),
       .frame = "ff 01 04 00",
       .replyBytes = 4},
      {.name = "ZEL_Start", .code = 0x02, .call = NoOutput(RUX_ZEL_Start), .frame = "ff 02 03"},
      {.name = "ZEL_SetID",
       .code = 0x03,
       .call = NoOutput([] { return RUX_ZEL_SetID(0x11223344); }),
       .frame = "ff 03 07 44 33 22 11",
       .replyBytes = 7,
       .closedStatus = 5},
      {.name = "ZEL_GetID",
       .code = 0x04,
       .call = WithOutput(RUX_ZEL_GetID, kSentinel32),
       .frame = "ff 04 07 00 00 00 00",
       .replyBytes = 7,
       .replyData = {0x44, 0x33, 0x22, 0x11},
       .decoded = "287454020",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "ZEL_SetHeartrate",
       .code = 0x05,
       .call = NoOutput([] { return RUX_ZEL_SetHeartrate(0x1234); }),
       .frame = "ff 05 04 34",
       .replyBytes = 4,
       .closedStatus = kUntouchedStatus},
      {.name = "ZEL_Stop", .code = 0x06, .call = NoOutput(RUX_ZEL_Stop), .frame = "ff 06 03"},
      {.name = "SPL_Start", .code = 0x07, .call = NoOutput(RUX_SPL_Start), .frame = "ff 07 03"},
      {.name = "SPL_GetData",
       .code = 0x08,
       .call = WithOutput(RUX_SPL_GetData, kSentinel32),
       .frame = "ff 08 07 00 00 00 00",
       .replyBytes = 7,
       .purgeFirst = true,
       .replyData = {0x01, 0x02, 0x03, 0x84},
       .decoded = "2214789633",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "SPL_Stop", .code = 0x09, .call = NoOutput(RUX_SPL_Stop), .frame = "ff 09 03"},
      // The sync family takes no pause.
      {.name = "SYNC_Start",
       .code = 0x30,
       .call = NoOutput(RUX_SYNC_Start),
       .frame = "ff 30 03",
       .sleeps = {}},
      {.name = "SYNC_SendPacket",
       .code = 0x31,
       .call = NoOutput([] { return RUX_SYNC_SendPacket(Counting(kSyncPacketSize).data()); }),
       .frame = "ff 31 16 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12",
       .sleeps = {},
       .closedStatus = 5},
      {.name = "SYNC_GetBufferStatus",
       .code = 0x32,
       .call = WithOutput(RUX_SYNC_GetBufferStatus, kSentinel16),
       .frame = "ff 32 03",
       .replyBytes = 4,
       .sleeps = {},
       .replyData = {0x01},
       .decoded = "1",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "42",
       .shortOut = "0"},
      {.name = "SYNC_ReadBuffer",
       .code = 0x33,
       .call =
           [](std::string& out) {
             uint8_t packet[kSyncPacketSize];
             std::fill(packet, packet + kSyncPacketSize, kSentinelByte);
             bool r = RUX_SYNC_ReadBuffer(packet);
             out = DescribePacket(packet);
             return r;
           },
       .frame = "ff 33 03",
       .replyBytes = 22,
       .sleeps = {},
       .replyData = Counting(kSyncPacketSize),
       .decoded = "00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 11 12",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "WBSL_Start", .code = 0x40, .call = NoOutput(RUX_WBSL_Start), .frame = "ff 40 03"},
      // One reply data byte: bytes 4 to 6 are never read.
      {.name = "WBSL_GetStatus",
       .code = 0x41,
       .call = WithOutput(RUX_WBSL_GetStatus, kSentinel32),
       .frame = "ff 41 04 00",
       .replyBytes = 4,
       .purgeFirst = true,
       .replyData = {0x2A, 0x01, 0x02, 0x03},
       .decoded = "42",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "WBSL_Stop", .code = 0x46, .call = NoOutput(RUX_WBSL_Stop), .frame = "ff 46 03"},
      {.name = "WBSL_Send_Data",
       .code = 0x47,
       .call =
           [](std::string& out) {
             // The operation only reads the data: a caller's constant bytes go as they are.
             static const uint8_t data[3] = {0xA1, 0xB2, 0xC3};
             uint32_t sent = kSentinel32;
             bool r = RUX_WBSL_Send_Data(data, 3, sent);
             out = Describe(sent, kSentinel32);
             return r;
           },
       .frame = "ff 47 06 a1 b2 c3",
       .sleeps = {2},
       .decoded = "3",
       .closedStatus = kUntouchedStatus,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
      {.name = "WBSL_GetPacketStatus",
       .code = 0x48,
       .call = WithOutput(RUX_WBSL_GetPacketStatus, kSentinel32),
       .frame = "ff 48 04 00",
       .replyBytes = 4,
       .purgeFirst = true,
       .replyData = {0xC8},
       .decoded = "200",
       .closedStatus = 5,
       .closedOut = "untouched",
       .refusedOut = "untouched",
       .shortOut = "untouched"},
  };
  return ops;
}

void ResetLink() {
  FakeOsReset();
  FakeApReset();
  RUX_CloseCOM();
  FakeApReset();
}

void OpenLink() {
  ResetLink();
  char path[] = "\\\\.\\COM5";
  ASSERT_TRUE(RUX_OpenCOM(path, 115200, 30, false, false));
  FakeApReset();  // keep the port open in the fake, forget the open in its log
  FakeAp().open = true;
  FakeOs().sleeps.clear();
}

class CommandTest : public ::testing::TestWithParam<Op> {};

TEST_P(CommandTest, WritesItsFrameReadsItsReplyPausesAndPurges) {
  const Op& op = GetParam();
  OpenLink();
  std::string out;
  EXPECT_TRUE(op.call(out));
  EXPECT_EQ(ApLastStatus, 6);
  ASSERT_EQ(FakeAp().frames.size(), 1u);
  EXPECT_EQ(FakeHex(FakeAp().frames[0]), op.frame);
  std::vector<std::string> expected;
  if (op.purgeFirst) expected.push_back("purge");
  expected.push_back("purge-input");
  expected.push_back(std::string("write ") + op.frame);
  expected.push_back("read " + std::to_string(op.replyBytes) + "/" + std::to_string(op.replyBytes));
  expected.push_back("purge");
  EXPECT_EQ(FakeAp().events, expected);
  EXPECT_EQ(FakeOs().sleeps, op.sleeps);
}

TEST_P(CommandTest, DecodesTheReplyData) {
  const Op& op = GetParam();
  OpenLink();
  FakeAp().scripts[op.code].data = op.replyData;
  std::string out;
  EXPECT_TRUE(op.call(out));
  EXPECT_EQ(out, op.decoded);
}

TEST_P(CommandTest, StatusOtherThanSixFailsAndKeepsTheOutput) {
  const Op& op = GetParam();
  OpenLink();
  FakeAp().scripts[op.code].status = 5;
  FakeAp().scripts[op.code].data = {0x2A, 0x2A, 0x2A, 0x2A};
  std::string out;
  EXPECT_FALSE(op.call(out));
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_EQ(out, op.refusedOut);
}

// The status byte 6 arrives but not the whole reply: a failure, with status 0,
// whatever the bytes that came.
TEST_P(CommandTest, ShortReplyFailsEvenWithStatusSix) {
  const Op& op = GetParam();
  for (int delivered = 0; delivered < op.replyBytes; ++delivered) {
    OpenLink();
    FakeAp().scripts[op.code].deliver = delivered;
    FakeAp().scripts[op.code].data = {0x2A, 0x2A, 0x2A, 0x2A};
    std::string out;
    EXPECT_FALSE(op.call(out)) << delivered << " bytes";
    EXPECT_EQ(ApLastStatus, 0) << delivered << " bytes";
    if (delivered < 4) {
      EXPECT_EQ(out, op.shortOut) << delivered << " bytes";
    }
  }
}

TEST_P(CommandTest, ClosedPortFollowsTheGuardClass) {
  const Op& op = GetParam();
  ResetLink();
  ApLastStatus = kUntouchedStatus;
  std::string out;
  EXPECT_FALSE(op.call(out));
  EXPECT_EQ(ApLastStatus, op.closedStatus);
  EXPECT_EQ(out, op.closedOut);
  EXPECT_TRUE(FakeAp().frames.empty());
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandTest, ::testing::ValuesIn(Ops()),
                         [](const ::testing::TestParamInfo<Op>& info) { return info.param.name; });

TEST(OpenClose, OpenSetsTheFlagAndStatus) {
  ResetLink();
  char path[] = "\\\\.\\COM7";
  FakeAp().openFails = true;
  EXPECT_FALSE(RUX_OpenCOM(path, 115200, 30, false, false));
  EXPECT_FALSE(ApPortOpen);
  EXPECT_EQ(ApLastStatus, 5);
  FakeAp().openFails = false;
  EXPECT_TRUE(RUX_OpenCOM(path, 9600, 0, true, true));
  EXPECT_TRUE(ApPortOpen);
  EXPECT_EQ(ApLastStatus, 6);
  EXPECT_EQ(FakeAp().openedPaths, std::vector<std::string>{"\\\\.\\COM7"});
  RUX_CloseCOM();
  EXPECT_FALSE(ApPortOpen);
  EXPECT_FALSE(FakeAp().open);
  EXPECT_FALSE(FakeAp().dtr);
}

// A failed open always leaves the port closed, also when it failed for want
// of a path: no command reaches the access point over the old handle. (The
// Win32 channel does the same; tests/e2e/wine/test_link.py checks it under Wine.)
TEST(OpenClose, OpenWithoutAPathClosesAnOpenPort) {
  ResetLink();
  char path[] = "\\\\.\\COM7";
  ASSERT_TRUE(RUX_OpenCOM(path, 115200, 30, false, false));
  EXPECT_FALSE(RUX_OpenCOM(nullptr, 115200, 30, false, false));
  EXPECT_FALSE(ApPortOpen);
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_FALSE(FakeAp().open);
  EXPECT_FALSE(FakeAp().dtr);
  const size_t written = FakeAp().frames.size();
  EXPECT_FALSE(RUX_Reset());
  EXPECT_EQ(FakeAp().frames.size(), written);
}

TEST(OpenClose, CloseWithoutOpenLeavesStatusSix) {
  ResetLink();
  ApLastStatus = 0;
  RUX_CloseCOM();
  EXPECT_EQ(ApLastStatus, 6);
  EXPECT_FALSE(ApPortOpen);
}

// The sequence a caller sees after an open that failed.
TEST(OpenClose, FailedOpenThenGuardedCommands) {
  ResetLink();
  FakeAp().openFails = true;
  char path[] = "\\\\.\\COM99";
  EXPECT_FALSE(RUX_OpenCOM(path, 115200, 30, false, false));
  EXPECT_FALSE(RUX_ZEL_SetID(1));
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_FALSE(RUX_ZEL_SetHeartrate(60));
  EXPECT_EQ(ApLastStatus, 5);
  uint16_t status = 0;
  EXPECT_FALSE(RUX_GetStatus(status));
  EXPECT_EQ(status, 7);
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_FALSE(RUX_Reset());
  EXPECT_EQ(ApLastStatus, 0);
}

// ---- Replies out of step: never taken for the reply awaited

// A reply of the awaited length that does not start a frame or names another
// length is the tail of an earlier reply, or a reply to another command: it
// counts as missing, and its bytes are cleared so that no stray 1 reads as
// "a reply is waiting".
TEST(RepliesOutOfStep, AFrameNotOfTheAwaitedShapeCountsAsMissing) {
  struct Case {
    const char* name;
    FakeBytes reply;
  };
  const Case cases[] = {
      {"no frame start", {0xFE, 0x06, 0x04, 0x01}},
      {"the tail of an earlier reply", {0x01, 0xFF, 0x06, 0x04}},
      {"another command's length", {0xFF, 0x06, 0x16, 0x01}},
      {"a length one short", {0xFF, 0x06, 0x03, 0x01}},
  };
  for (const Case& c : cases) {
    OpenLink();
    FakeAp().respond = [&c](const FakeBytes&) -> std::optional<FakeBytes> { return c.reply; };
    uint16_t status = kSentinel16;
    EXPECT_FALSE(RUX_SYNC_GetBufferStatus(status)) << c.name;
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(ApLastStatus, 0) << c.name;
  }
}

// Replies the access point sends late, after the exchange that awaited them
// stopped waiting and purged: each later command still reads its own reply.
// A status reply 150 ms late (the read waits 120 ms) must not open the
// buffer read that follows, whose 22 bytes would be the status reply and 18
// bytes of its own.
TEST(RepliesOutOfStep, AReplyLaterThanThePurgeIsNotTheNextCommands) {
  struct Case {
    const char* name;
    uint32_t delayMs;
  };
  for (const Case& c : {Case{"within the grace", 150}, Case{"past the grace", 300},
                        Case{"past the next read", 1000}}) {
    OpenLink();
    FakeAp().scripts[0x32].data = {1};
    FakeAp().scripts[0x33].data = Counting(kSyncPacketSize);
    int frames = 0;
    FakeAp().replyDelayMs = [&frames, &c](const FakeBytes&) -> uint32_t {
      return ++frames == 1 ? c.delayMs : 0;
    };
    uint16_t status = kSentinel16;
    EXPECT_FALSE(RUX_SYNC_GetBufferStatus(status)) << c.name;
    uint8_t packet[kSyncPacketSize];
    const bool read = RUX_SYNC_ReadBuffer(packet);
    // Its own reply, or none; never one put together from two.
    if (read) {
      EXPECT_EQ(FakeHex(FakeBytes(packet, packet + kSyncPacketSize)),
                FakeHex(Counting(kSyncPacketSize)))
          << c.name;
    }
    EXPECT_EQ(ApLastStatus, read ? 6 : 0) << c.name;
    for (int query = 0; query < 3; ++query) {
      EXPECT_TRUE(RUX_SYNC_GetBufferStatus(status)) << c.name << ", query " << query;
      EXPECT_EQ(status, 1) << c.name;
    }
    EXPECT_EQ(FakeAp().lateReplies.size(), 1u) << c.name;
  }
}

// The clean-up after a stop: a status reply the stop cut short is still on
// its way when the request that ends sync mode goes out. The access point
// refuses each command of the clean-up here (status 5), and the stale status
// reply (status 6) must pass for none of their replies: each is judged by its
// own reply, or counts as missing.
TEST(RepliesOutOfStep, TheStopsCleanUpNeverTakesAStaleReply) {
  for (uint32_t delayMs : {150u, 300u}) {
    OpenLink();
    ClearStopRequest();
    for (uint8_t code : {0x31, 0x09, 0x01}) FakeAp().scripts[code].status = 5;
    int frames = 0;
    FakeAp().replyDelayMs = [&frames, delayMs](const FakeBytes&) -> uint32_t {
      return ++frames == 1 ? delayMs : 0;
    };
    uint16_t status = kSentinel16;
    EXPECT_FALSE(RUX_SYNC_GetBufferStatus(status));
    RequestStop(StopCause::kSignal);
    const uint8_t endSync[kSyncPacketSize] = {0x07};
    const std::pair<const char*, std::function<bool()>> cleanUp[] = {
        {"end of sync mode", [&endSync] { return SyncSendCleanUpPacket(endSync); }},
        {"link stop", [] { return RUX_SPL_Stop(); }},
        {"reset", [] { return RUX_Reset(); }},
    };
    for (const auto& step : cleanUp) {
      EXPECT_FALSE(step.second()) << step.first << ", " << delayMs << " ms";
      EXPECT_NE(ApLastStatus, 6) << step.first << ", " << delayMs << " ms";
    }
    EXPECT_EQ(FakeAp().lateReplies.size(), 1u);
    ClearStopRequest();
  }
}

// ---- Sending data in frames of up to 28 bytes

struct SplitCase {
  int32_t length;
  std::vector<int> framePayloads;
  uint32_t sentLength;
};

class WbslSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(WbslSplitTest, SendsConsecutiveFramesAndGivesTheLastFrameSize) {
  const SplitCase& c = GetParam();
  OpenLink();
  FakeBytes data = Counting(c.length > 0 ? c.length : 1);
  uint32_t sent = kSentinel32;
  EXPECT_TRUE(RUX_WBSL_Send_Data(data.data(), c.length, sent));
  EXPECT_EQ(sent, c.sentLength);
  ASSERT_EQ(FakeAp().frames.size(), c.framePayloads.size());
  std::vector<uint32_t> sleeps;
  size_t offset = 0;
  for (size_t i = 0; i < c.framePayloads.size(); ++i) {
    const FakeBytes& frame = FakeAp().frames[i];
    const size_t payload = static_cast<size_t>(c.framePayloads[i]);
    FakeBytes expected = {0xFF, 0x47, static_cast<uint8_t>(payload + 3)};
    expected.insert(expected.end(), data.begin() + static_cast<long>(offset),
                    data.begin() + static_cast<long>(offset + payload));
    EXPECT_EQ(FakeHex(frame), FakeHex(expected)) << "frame " << i;
    offset += payload;
    if (i) sleeps.push_back(5);
    sleeps.push_back(2);
  }
  EXPECT_EQ(FakeOs().sleeps, sleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, WbslSplitTest,
    ::testing::Values(SplitCase{300, {28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 20}, 20},
                      SplitCase{57, {28, 28, 1}, 1}, SplitCase{56, {28, 28}, 28},
                      SplitCase{29, {28, 1}, 1}, SplitCase{28, {28}, 28}, SplitCase{0, {0}, 0}));

TEST(WbslSendData, RefusedSecondFrameStopsWithoutTheFollowingPause) {
  OpenLink();
  int frames = 0;
  FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (++frames == 2) return FakeApReply(0x47, 5);
    return std::nullopt;
  };
  FakeBytes data = Counting(300);
  uint32_t sent = kSentinel32;
  EXPECT_FALSE(RUX_WBSL_Send_Data(data.data(), 300, sent));
  EXPECT_EQ(FakeAp().frames.size(), 2u);
  EXPECT_EQ(sent, kSentinel32);
  EXPECT_EQ(ApLastStatus, 5);
  EXPECT_EQ(FakeOs().sleeps, (std::vector<uint32_t>{2, 5, 2}));
}

TEST(WbslSendData, RefusesBadInputBeforeSendingAnything) {
  struct Case {
    const char* name;
    bool withData;
    int32_t length;
  };
  for (const Case& c : {Case{"negative length", true, -1}, Case{"most negative", true, INT32_MIN},
                        Case{"no data", false, 5}}) {
    OpenLink();
    ApLastStatus = kUntouchedStatus;
    FakeBytes data = Counting(8);
    uint32_t sent = kSentinel32;
    EXPECT_FALSE(RUX_WBSL_Send_Data(c.withData ? data.data() : nullptr, c.length, sent)) << c.name;
    EXPECT_TRUE(FakeAp().frames.empty()) << c.name;
    EXPECT_EQ(sent, kSentinel32) << c.name;
    EXPECT_EQ(ApLastStatus, kUntouchedStatus) << c.name;
  }
}

TEST(ApBuildFrame, RefusesPayloadsTheBufferCannotHold) {
  uint8_t payload[29] = {};
  EXPECT_TRUE(ApBuildFrame(0x47, 28, payload));
  EXPECT_FALSE(ApBuildFrame(0x47, 29, payload));
  EXPECT_FALSE(ApBuildFrame(0x47, -1, payload));
  EXPECT_FALSE(ApBuildFrame(0x47, 1, nullptr));
}

}  // namespace
