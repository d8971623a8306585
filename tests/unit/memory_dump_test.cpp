#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"
#include "silent_watch_note.h"
#include "sync/exit_status.h"
#include "sync/requests.h"
#include "tools/tools.h"

namespace {

// The watch's memory line `index`: bytes 1-2 the index (big-endian), bytes
// 3-18 a pattern that differs from line to line.
FakeBytes LineReply(uint16_t index) {
  FakeBytes packet(kSyncPacketSize, 0);
  packet[0] = 0x05;
  packet[1] = static_cast<uint8_t>(index >> 8);
  packet[2] = static_cast<uint8_t>(index);
  for (int i = 0; i < 16; ++i) packet[3 + i] = static_cast<uint8_t>(index * 7 + i * 16);
  return packet;
}

std::string PrintedLine(uint16_t index) {
  const FakeBytes packet = LineReply(index);
  char text[80];
  int n = snprintf(text, sizeof text, "%04x: ", (index * 16 + 0x8000) & 0xFFFF);
  for (int i = 0; i < 16; ++i) n += snprintf(text + n, sizeof text - n, " %02x", packet[3 + i]);
  return std::string(text) + "\n";
}

// Which lines the watch answers to the `send`-th request (0-based) for the
// group of `group` (0..5); offsets are relative to the group's first line.
using Script = std::function<std::vector<int>(int group, int send)>;

std::vector<int> All(int, int) { return {0, 1, 2, 3, 4, 5, 6, 7}; }

struct DumpCase {
  const char* name;
  Script script;
  bool redirected;
  std::vector<uint16_t> printed;  // line indexes in the order printed
  int sends;                      // requests 0x05 sent
  int result;
};

std::vector<uint16_t> InOrder(int groups) {
  std::vector<uint16_t> lines;
  for (int i = 0; i < groups * 8; ++i) lines.push_back(static_cast<uint16_t>(0x980 + i));
  return lines;
}

// Every line of groups `group` to 5, in order.
std::vector<uint16_t> GroupsFrom(int group) {
  std::vector<uint16_t> lines = InOrder(6);
  return std::vector<uint16_t>(lines.begin() + group * 8, lines.end());
}

std::vector<uint16_t> Then(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<uint16_t> Lines(uint16_t first, std::initializer_list<int> offsets) {
  std::vector<uint16_t> lines;
  for (int o : offsets) lines.push_back(static_cast<uint16_t>(first + o));
  return lines;
}

const std::vector<DumpCase>& Cases() {
  static const std::vector<DumpCase> cases = {
      {"complete dump", All, false, InOrder(6), 6, 0},
      {"lines in the order 3, 1, 2, ...",
       [](int g, int s) { return g == 0 ? std::vector<int>{3, 1, 2, 0, 4, 5, 6, 7} : All(g, s); },
       false, Then(Lines(0x980, {3, 1, 2, 0, 4, 5, 6, 7}), GroupsFrom(1)), 6, 0},
      {"a duplicate is ignored",
       [](int g, int s) {
         return g == 1 ? std::vector<int>{0, 1, 1, 2, 3, 4, 5, 6, 7} : All(g, s);
       },
       false, InOrder(6), 6, 0},
      {"a late line of the previous group is ignored",
       [](int g, int s) {
         return g == 2 ? std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6, 7} : All(g, s);
       },
       false, InOrder(6), 6, 0},
      {"one line missing after the first send is asked for again",
       [](int g, int s) {
         return g == 0 && s == 0 ? std::vector<int>{0, 1, 2, 3, 4, 6, 7} : All(g, s);
       },
       false, Then(Lines(0x980, {0, 1, 2, 3, 4, 6, 7, 5}), GroupsFrom(1)), 7, 0},
      {"a group incomplete after four sends stops the dump",
       [](int g, int s) { return g == 2 ? std::vector<int>{0, 1, 2, 3, 5, 6, 7} : All(g, s); },
       false, Then(InOrder(2), Lines(0x990, {0, 1, 2, 3, 5, 6, 7})), 2 + 4, -1},
      {"a watch that never answers", [](int, int) { return std::vector<int>{}; }, false, {}, 4, -1},
      {"redirected output: one dot per send",
       [](int g, int s) {
         return g == 0 && s == 0 ? std::vector<int>{0, 1, 2, 3, 4, 6, 7} : All(g, s);
       },
       true, Then(Lines(0x980, {0, 1, 2, 3, 4, 6, 7, 5}), GroupsFrom(1)), 7, 0},
  };
  return cases;
}

class MemoryDumpTest : public ::testing::TestWithParam<size_t> {};

const char kBannerFormat[] = "ORV2DUMP / TAMB8DUMP (internal configuration memory dump) built %s\n";
const char kWait[] =
    "Simplicity protocol started - now start watch in sync mode and wait a few seconds.\n";

std::string Banner() {
  char text[128];
  snprintf(text, sizeof text, kBannerFormat, BuildDate());
  return text;
}

void StartWatch(const Script& script) {
  FakeOsReset();
  FakeApReset();
  FakePortsReset();
  FakePorts().ports = {{4, kFakeAccessPointDescription}};
  FakeAp().watchReplyDelayMs = 20;
  auto sends = std::make_shared<std::map<uint16_t, int>>();
  FakeAp().watch = [script, sends](const FakeBytes& request) {
    std::vector<FakeBytes> replies;
    if (request[0] != 0x05) return replies;
    const uint16_t first = static_cast<uint16_t>(request[1] << 8 | request[2]);
    const int group = (first - 0x980) / 8;
    for (int offset : script(group, (*sends)[first]++))
      replies.push_back(LineReply(static_cast<uint16_t>(first + offset)));
    return replies;
  };
}

TEST_P(MemoryDumpTest, PrintsLinesAsTheyArriveAndReportsTheOutcome) {
  const DumpCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  StartWatch(c.script);
  OutputRedirected = c.redirected;

  const int result = RunMemoryDump();
  OutputRedirected = false;

  std::string out = Banner();
  for (uint16_t index : c.printed) out += PrintedLine(index);
  std::string err = (c.redirected ? Banner() : "") + kWait;
  if (c.redirected) err += std::string(static_cast<size_t>(c.sends), '.');
  if (c.result != 0) {
    out += "Memory dump incomplete!\n";
    err += "Memory dump incomplete!\n";
    // A watch that never answered: the first group's four sends of nine waits
    // of 50 polls at 5 ms, after the 2.5 s pause that follows the prompt.
    if (c.printed.empty()) err += SilentWatchNote(11);
  }
  EXPECT_EQ(FakeOs().out, out);
  EXPECT_EQ(FakeOs().err, err);
  EXPECT_EQ(result, c.result);

  // Requests: the groups in order, each repeated as sent, then 0x07 last.
  const std::vector<FakeBytes>& requests = FakeAp().watchRequests;
  ASSERT_EQ(requests.size(), static_cast<size_t>(c.sends + 1));
  uint16_t expectedFirst = 0x980;
  for (int i = 0; i < c.sends; ++i) {
    uint8_t expected[kSyncPacketSize];
    const uint16_t first = static_cast<uint16_t>(requests[i][1] << 8 | requests[i][2]);
    if (first != expectedFirst) {
      EXPECT_EQ(first, expectedFirst + 8) << "send " << i;
      expectedFirst = first;
    }
    BuildReadMemoryLines(first, expected);
    EXPECT_EQ(requests[i], FakeBytes(expected, expected + kSyncPacketSize)) << "send " << i;
  }
  EXPECT_EQ(requests.back()[0], 0x07);
  // The link is stopped, the access point reset and the port closed.
  EXPECT_EQ(FakeApFramesWithCode(0x09).size(), 1u);
  EXPECT_EQ(FakeAp().closes, 1);
  EXPECT_FALSE(FakeAp().open);
  // Every send has nine waits of at most 50 polls of 5 ms each.
  EXPECT_LE(FakeAp().bufferStatusQueries, c.sends * 9 * 50);
  EXPECT_GE(FakeAp().bufferStatusQueries, c.sends * 9);
}

INSTANTIATE_TEST_SUITE_P(Dumps, MemoryDumpTest, ::testing::Range<size_t>(0, 8));

TEST(MemoryDump, EveryWaitIsNineBoundedPollLoops) {
  // A silent watch: each send costs exactly 9 waits x 50 polls of 5 ms.
  StartWatch([](int, int) { return std::vector<int>{}; });
  RunMemoryDump();
  EXPECT_EQ(FakeAp().bufferStatusQueries, 4 * 9 * 50);
  int fiveMs = 0;
  for (uint32_t ms : FakeOs().sleeps) fiveMs += ms == 5;
  EXPECT_EQ(fiveMs, 4 * 9 * 50);
}

}  // namespace

namespace {

// A stop in the pause after the end of sync mode: the message says what was
// printed, whole or not.
TEST(MemoryDumpStop, InThePauseAfterTheDumpSaysWhetherItWasWhole) {
  const struct {
    Script script;
    const char* message;
  } cases[] = {
      {All, "Interrupted after the memory dump was printed whole.\n"},
      {[](int group, int) { return group == 5 ? std::vector<int>{} : All(group, 0); },
       "Interrupted: the memory dump is incomplete.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    StartWatch(c.script);
    FakeOs().onSleep = [] {
      // The one pause of 1000 ms: after request 0x07 goes out.
      if (FakeOs().sleeps.back() == 1000 && FakeOs().stoppedAt == 0) FakeOsSignal();
    };
    EXPECT_EQ(RunMemoryDump(), kResultInterrupted);
    const std::string& err = FakeOs().err;
    ASSERT_GE(err.size(), strlen(c.message));
    EXPECT_EQ(err.substr(err.size() - strlen(c.message)), c.message) << err;
    ClearStopRequest();
  }
}

}  // namespace
