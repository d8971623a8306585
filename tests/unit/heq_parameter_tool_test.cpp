// ORV2PARAM against a scripted watch: nothing is written without the user's
// yes, a written block counts only when its read-back reply was read and
// matches, and every failure has its own exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_profile.h"
#include "fakes/fake_watch_clock.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "rate/rate_log.h"
#include "silent_watch_note.h"
#include "sync/exit_status.h"
#include "temp_folder.h"
#include "tools/tools.h"

namespace {

// A watch with blocks extra0 to extra3 that takes the HEQ writes.
struct ScriptedWatch {
  FakeBytes blocks[4];
  bool ignore51 = false;  // takes no 0x51 write (its read-back then differs)
  bool ignore52 = false;
  bool noReadback41 = false;  // does not answer the read-back 0x41 after a write
  bool noReadback42 = false;
  int answersLeft = 1000;  // stops answering after this many replies
  FakeWriteAnswer writeAnswer = FakeWriteAnswer::Nothing;  // what 0x51 and 0x52 get back
  bool wrote51 = false, wrote52 = false;
  std::vector<uint64_t> requestTimes;  // virtual time of each request

  std::vector<FakeBytes> Answer(const FakeBytes& request) {
    requestTimes.push_back(FakeOs().now);
    const uint8_t code = request[0];
    if (code == 0x51 && !ignore51) {
      for (int i = 2; i <= 16; ++i) blocks[1][i] = request[i];
      wrote51 = true;
    }
    if (code == 0x52 && !ignore52) {
      for (int i = 12; i <= 16; ++i) blocks[2][i] = request[i];
      wrote52 = true;
    }
    if ((code == 0x51 || code == 0x52) && answersLeft > 0) {
      if (writeAnswer == FakeWriteAnswer::Acknowledgement)
        return {FakeWatchPacket({{0, code}, {1, 0x06}, {18, kFakeAcknowledgementTag}})};
      if (writeAnswer == FakeWriteAnswer::UpdatedBlock) {
        FakeBytes reply = blocks[code - 0x50];
        reply[0] = code;
        return {reply};
      }
    }
    if (code < 0x40 || code > 0x43 || answersLeft <= 0) return {};
    const bool readBack = request[17] != 0;  // a read that carries a write's bytes
    if (readBack && ((code == 0x41 && noReadback41) || (code == 0x42 && noReadback42))) return {};
    --answersLeft;
    FakeBytes reply = blocks[code - 0x40];
    reply[0] = code;
    return {reply};
  }
};

void Put(FakeBytes& block, int pos, int64_t value, int width) {
  for (int i = 0; i < width; ++i) block[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The watch's values (OLD) and the INI file's (NEW), as the INI spells them.
struct Values {
  int64_t heq_a, heq_b, heq_c, heq_temp_offset, inhibition_correction, TC_flags, T2_b, T2_a5;
};

const Values kOld = {-5, 6, 70000, 21, -3, 128, 1200, -800};
const Values kNew = {1000, -2000, 300000, -12, 200, 129, -300, 400};

std::string IniText(const Values& v) {
  char text[512];
  snprintf(text, sizeof text,
           "[heq_info]\r\nheq_a=%lld\r\nheq_b=%lld\r\nheq_c=%lld\r\nheq_temp_offset=%lld\r\n"
           "inhibition_correction=%lld\r\nTC_flags=%lld\r\nT2_b=%lld\r\nT2_a5=%lld\r\n",
           (long long)v.heq_a, (long long)v.heq_b, (long long)v.heq_c, (long long)v.heq_temp_offset,
           (long long)v.inhibition_correction, (long long)v.TC_flags, (long long)v.T2_b,
           (long long)v.T2_a5);
  return text;
}

// The requests of a run, as hex. Bytes are spelled out so that every write is
// checked whole.
const char kRead40[] = "40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const char kRead41[] = "41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const char kRead42[] = "42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const char kRead43[] = "43 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const char kEnd07[] = "07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";
const char kWrite51[] = "51 00 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 3e a5";
const char kReadBack41[] = "41 00 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 3e a5";
const char kWrite52[] = "52 00 00 00 00 00 00 00 00 00 00 00 d4 fe 90 01 81 1c c5";
const char kReadBack42[] = "42 00 00 00 00 00 00 00 00 00 00 00 d4 fe 90 01 81 1c c5";
const char kFlash53[] = "53 01 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 04 5c";
const char kReset53[] = "53 a5 f4 ff e8 03 00 00 30 f8 ff ff e0 93 04 00 c8 04 5c";

const std::vector<std::string> kInfoReads = {kRead40, kRead41, kRead42, kRead43};

std::vector<std::string> Requests(std::vector<std::string> tail) {
  std::vector<std::string> all = kInfoReads;
  all.insert(all.end(), tail.begin(), tail.end());
  return all;
}

const char kSetQuestion[] = "\nDo you want to set the NEW values?\n(ENTER y or Y to continue):";
const char kFlashQuestion[] =
    "\nDo you want to permanently write the NEW values into FLASH?\n(ENTER y or Y to continue):";
const char kResetQuestion[] = "\nDo you want to RESET the watch?\n(ENTER y or Y to continue):";

class HeqToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeApReset();
    FakePortsReset();
    FakeProfileReset();
    OutputRedirected = false;
    FakePorts().ports = {{5, kFakeAccessPointDescription}};
    for (FakeBytes& block : watch.blocks) block.assign(19, 0);
    // Printed-only bytes of extra0 and extra3.
    watch.blocks[0] = FakeWatchPacket(
        {{1, 0xFE}, {2, 0x0A}, {3, 0xB0}, {4, 0x0C}, {5, 0xD0}, {6, 0x34}, {7, 0x12}, {18, 90}});
    watch.blocks[3] = FakeWatchPacket({{2, 0x34},
                                       {3, 0x12},
                                       {4, 0xFF},
                                       {5, 0xFF},
                                       {6, 0xFF},
                                       {7, 0xFF},
                                       {8, 7},
                                       {12, 0xCC},
                                       {13, 0x10},
                                       {14, 0x11},
                                       {15, 0x2B},
                                       {18, 92}});
    watch.blocks[1][18] = 165;
    watch.blocks[2][18] = 197;
    Put(watch.blocks[2], 4, 0xFFFFFFFF, 4);
    Put(watch.blocks[2], 8, 3, 4);
    watch.blocks[2][1] = 0xFC;
    SetWatchValues(kOld);
    FakeAp().watchReplyDelayMs = 30;
    FakeAp().watch = [this](const FakeBytes& request) { return watch.Answer(request); };
    SetIni(kNew);
  }

  void SetWatchValues(const Values& v) {
    Put(watch.blocks[1], 2, v.heq_temp_offset, 2);
    Put(watch.blocks[1], 4, v.heq_a, 4);
    Put(watch.blocks[1], 8, v.heq_b, 4);
    Put(watch.blocks[1], 12, v.heq_c, 4);
    Put(watch.blocks[1], 16, v.inhibition_correction, 1);
    Put(watch.blocks[2], 12, v.T2_b, 2);
    Put(watch.blocks[2], 14, v.T2_a5, 2);
    Put(watch.blocks[2], 16, v.TC_flags, 1);
  }

  void SetIni(const Values& v) {
    FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), IniText(v));
  }

  void Answers(std::vector<std::string> lines) {
    for (const std::string& line : lines) FakeOs().stdinLines.push_back(line);
  }

  std::vector<std::string> SentRequests() const {
    std::vector<std::string> sent;
    for (const FakeBytes& request : FakeAp().watchRequests) sent.push_back(FakeHex(request));
    return sent;
  }

  int Questions() const {
    int count = 0;
    for (size_t at = FakeOs().out.find("(ENTER y or Y"); at != std::string::npos;
         at = FakeOs().out.find("(ENTER y or Y", at + 1))
      ++count;
    return count;
  }

  ScriptedWatch watch;
};

std::string Banner() {
  char text[128];
  snprintf(text, sizeof text, "ORV2PARAM / TAMB8PARAM (HEQ parameter get/set) built %s\n",
           BuildDate());
  return text;
}

// ---- A complete run, byte for byte on both streams

TEST_F(HeqToolTest, YesYesNoWritesVerifiesAndStoresWithoutReset) {
  Answers({"y", "Y", "n"});
  EXPECT_EQ(RunHeqParameterTool(), 0);

  EXPECT_EQ(SentRequests(),
            Requests({kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kEnd07}));
  EXPECT_EQ(FakeOs().out,
            Banner() +
                "INI file used: C:\\work\\ORV2PARAM.INI\n"
                "UTC time = 2026-12-17 10:20:35\n"
                "extra0 info 0a b0 0c d0 -2 4660\n"
                "extra1 info 21 -5 6 70000 -3\n"
                "extra2 info 4294967295 3 1200 -800 80 -4\n"
                "extra3 info -1 7 1234 firmware: cc 10 1 [February 6] 3\n"
                "                                  OLD (watch)            NEW (INI)\n"
                "heq_a                                      -5                 1000\n"
                "heq_b                                       6                -2000\n"
                "heq_c                                   70000               300000\n"
                "heq_temp_offset                            21                  -12\n"
                "inhibition_correction                      -3                  -56\n"
                "TC_flags                                  128                  129\n"
                "T2_b                                     1200                 -300\n"
                "T2_a5                                    -800                  400\n" +
                kSetQuestion + kFlashQuestion + kResetQuestion +
                "\nThe NEW values were written to the watch and read back; they were stored in "
                "flash; the watch was not reset.\n");
  EXPECT_EQ(FakeOs().err, "Simplicity protocol started - now start watch in sync mode!\n0123\r45");
  // Cues: start cue, then one beep per block read.
  EXPECT_EQ(FakeOs().beeps, (std::vector<std::pair<uint32_t, uint32_t>>{
                                {200, 200}, {1000, 100}, {2000, 100}, {3000, 100}, {4000, 100}}));
  EXPECT_TRUE(watch.wrote51 && watch.wrote52);
  EXPECT_FALSE(FakeAp().open);
}

TEST_F(HeqToolTest, EachReadBackFollowsItsWriteAfterHalfASecond) {
  Answers({"y", "y", "y"});
  EXPECT_EQ(RunHeqParameterTool(), 0);
  ASSERT_EQ(SentRequests(),
            Requests({kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kReset53, kEnd07}));
  const std::vector<uint64_t>& t = watch.requestTimes;
  auto gapMs = [&](size_t from) { return (t[from + 1] - t[from]) / kFileTimeUnitsPerMs; };
  // Write to its read-back: the 500 ms pause (plus the link's own command time).
  EXPECT_GE(gapMs(4), 500u);
  EXPECT_LT(gapMs(4), 510u);
  EXPECT_GE(gapMs(6), 500u);
  EXPECT_LT(gapMs(6), 510u);
  // Reset to the end of sync mode: 2500 ms.
  EXPECT_GE(gapMs(9), 2500u);
  EXPECT_LT(gapMs(9), 2510u);
  EXPECT_EQ(Questions(), 3);
}

// Blocks extra0 to extra2 are polled for every 10 ms, extra3 and each
// read-back every 100 ms: with replies ready 250 ms after their request,
// 25 polls of 10 ms for each of the first three, 3 of 100 ms for the others.
TEST_F(HeqToolTest, PollIntervalsAreTenAndAHundredMilliseconds) {
  FakeAp().watchReplyDelayMs = 250;
  Answers({"y", "n"});
  EXPECT_EQ(RunHeqParameterTool(), 0);
  const std::vector<uint32_t>& sleeps = FakeOs().sleeps;
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 10u), 3 * 25);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 100u), 3 + 2 * 3);
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 2);
}

// The time line is the PC's UTC time, not its local time, in any zone.
TEST_F(HeqToolTest, TimeLineIsUtcInAZoneAwayFromUtc) {
  FakeOs().localBiasMinutes = -330;  // local time is UTC + 5:30
  Answers({"n"});
  EXPECT_EQ(RunHeqParameterTool(), 0);
  EXPECT_NE(FakeOs().out.find("\nUTC time = 2026-12-17 10:20:"), std::string::npos) << FakeOs().out;
}

// ---- The user's answers and the watch's behaviour decide what is sent

struct RunCase {
  const char* name;
  std::vector<std::string> answers;
  Values watchValues;
  Values iniValues;
  void (*tweak)(ScriptedWatch&);
  std::vector<std::string> tail;  // requests after the four information reads
  int result;
  int questions;
  const char* errTail;  // standard error after the digits of the reads
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

void NoTweak(ScriptedWatch&) {}
void Ignore51(ScriptedWatch& w) { w.ignore51 = true; }
void Ignore52(ScriptedWatch& w) { w.ignore52 = true; }
void NoReadBack41(ScriptedWatch& w) { w.noReadback41 = true; }
void NoReadBack42(ScriptedWatch& w) { w.noReadback42 = true; }
void AcknowledgesWrites(ScriptedWatch& w) { w.writeAnswer = FakeWriteAnswer::Acknowledgement; }
void AnswersWritesWithTheBlock(ScriptedWatch& w) { w.writeAnswer = FakeWriteAnswer::UpdatedBlock; }

Values With(Values v, int64_t Values::*field, int64_t value) {
  v.*field = value;
  return v;
}

// NEW with all extra1 fields zero, and with all extra2 fields zero.
const Values kZeroExtra1 = {0, 0, 0, 0, 0, 129, -300, 400};
const Values kOldExtra1NewExtra2Zero = {-5, 6, 70000, 21, -3, 0, 0, 0};
const char kWriteZero51[] = "51 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3e a5";
const char kReadBackZero41[] = "41 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 3e a5";
const char kWriteOld51[] = "51 00 15 00 fb ff ff ff 06 00 00 00 70 11 01 00 fd 3e a5";
const char kReadBackOld41[] = "41 00 15 00 fb ff ff ff 06 00 00 00 70 11 01 00 fd 3e a5";
const char kWriteZero52[] = "52 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1c c5";
const char kReadBackZero42[] = "42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1c c5";
const char kFlashOld53[] = "53 01 15 00 fb ff ff ff 06 00 00 00 70 11 01 00 fd 04 5c";

// clang-format off
const RunCase kRunCases[] = {
    {"equal values and Y: nothing written, straight to the flash question",
     {"Y"}, kOld, kOld, NoTweak, {kEnd07}, 0, 2, "Values already set!\n"},
    {"equal values, yes to set and to flash: the store is still sent",
     {"yes", "y", "n"}, kOld, kOld, NoTweak, {kFlashOld53, kEnd07}, 0, 3, "Values already set!\n"},
    {"n: no write and no further question", {"n"}, kOld, kNew, NoTweak, {kEnd07}, 0, 1, ""},
    {"empty line", {"", "y", "y"}, kOld, kNew, NoTweak, {kEnd07}, 0, 1, ""},
    {"end of input", {}, kOld, kNew, NoTweak, {kEnd07}, 0, 1, ""},
    {"nope", {"nope"}, kOld, kNew, NoTweak, {kEnd07}, 0, 1, ""},
    {"a long yes answers the first question only",
     {"yyyyyyy"}, kOld, kNew, NoTweak, {kWrite51, kReadBack41, kWrite52, kReadBack42, kEnd07}, 0,
     2, "45"},
    {"y yy answers the first question only",
     {"y yy"}, kOld, kOld, NoTweak, {kEnd07}, 0, 2, "Values already set!\n"},
    {"yes, yes, no: one store, no reset",
     {"y", "y", "n"}, kOld, kNew, NoTweak,
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kEnd07}, 0, 3, "45"},
    {"yes, yes, yes: store, then reset",
     {"y", "y", "y"}, kOld, kNew, NoTweak,
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kReset53, kEnd07}, 0, 3, "45"},
    {"only TC_flags differs: both blocks are still written",
     {"y", "n"}, kOld, With(kOld, &Values::TC_flags, 200), NoTweak,
     {kWriteOld51, kReadBackOld41,
      "52 00 00 00 00 00 00 00 00 00 00 00 b0 04 e0 fc c8 1c c5",
      "42 00 00 00 00 00 00 00 00 00 00 00 b0 04 e0 fc c8 1c c5", kEnd07},
     0, 2, "45"},
    // The read-back compares its own reply, whatever the watch answered to the write.
    {"a watch that acknowledges each write: both verified",
     {"y", "y", "n"}, kOld, kNew, AcknowledgesWrites,
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kEnd07}, 0, 3, "45"},
    {"a watch that answers each write with the updated block: both verified",
     {"y", "y", "n"}, kOld, kNew, AnswersWritesWithTheBlock,
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kFlash53, kEnd07}, 0, 3, "45"},
    {"an acknowledging watch that ignores 0x52: the acknowledgement does not verify it",
     {"y", "y", "y"}, kOld, kNew,
     [](ScriptedWatch& w) {
       w.writeAnswer = FakeWriteAnswer::Acknowledgement;
       w.ignore52 = true;
     },
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kReadBack42, kReadBack42, kEnd07}, -40, 1,
     "45Error setting EXTRA2!\n"},
    // A read-back that holds the old values may be a stale reply: asked three times in all.
    {"a watch that ignores 0x51: -40, no 0x52, no flash question",
     {"y", "y", "y"}, kOld, kNew, Ignore51,
     {kWrite51, kReadBack41, kReadBack41, kReadBack41, kEnd07}, -40, 1,
     "4Error setting EXTRA1!\n"},
    {"a watch that ignores 0x52: -40, no flash question",
     {"y", "y", "y"}, kOld, kNew, Ignore52,
     {kWrite51, kReadBack41, kWrite52, kReadBack42, kReadBack42, kReadBack42, kEnd07}, -40, 1,
     "45Error setting EXTRA2!\n"},
    {"no read-back reply with all-zero NEW extra1 fields: not verified",
     {"y", "y", "y"}, kOld, kZeroExtra1, NoReadBack41, {kWriteZero51, kReadBackZero41, kEnd07},
     -40, 1, "4Error setting EXTRA1!\n"},
    {"no read-back reply with all-zero NEW extra2 fields: not verified",
     {"y", "y", "y"}, kOld, kOldExtra1NewExtra2Zero, NoReadBack42,
     {kWriteOld51, kReadBackOld41, kWriteZero52, kReadBackZero42, kEnd07}, -40, 1,
     "45Error setting EXTRA2!\n"},
};
// clang-format on

class HeqToolRunTest : public HeqToolTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(HeqToolRunTest, SendsWhatTheAnswersAndTheWatchAllow) {
  const RunCase& c = GetParam();
  SetWatchValues(c.watchValues);
  SetIni(c.iniValues);
  c.tweak(watch);
  Answers(c.answers);
  EXPECT_EQ(RunHeqParameterTool(), c.result);
  EXPECT_EQ(SentRequests(), Requests(c.tail));
  EXPECT_EQ(Questions(), c.questions);
  EXPECT_EQ(FakeOs().err, std::string("Simplicity protocol started - now start watch in sync "
                                      "mode!\n0123\r") +
                              c.errTail);
  // A failing exit says why on standard output too.
  if (c.result != 0) {
    const std::string failure = std::string(c.errTail).substr(std::string(c.errTail).find("Error"));
    EXPECT_EQ(FakeOs().out.substr(FakeOs().out.size() - failure.size()), failure);
  }
  EXPECT_TRUE(FakeAp().queue.empty()) << "a reply was left unread";
  EXPECT_FALSE(FakeAp().open);
}

INSTANTIATE_TEST_SUITE_P(HeqRuns, HeqToolRunTest, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// The last line of a run that ended well says what it did to the watch: the
// answers decide how far it went.
TEST_F(HeqToolTest, ARunEndsSayingWhatWasWrittenAndStored) {
  const struct {
    std::vector<std::string> answers;
    Values iniValues;
    const char* last;
  } cases[] = {
      {{"n"}, kNew, "Nothing was written to the watch."},
      {{"Y"}, kOld, "Nothing was written to the watch."},
      {{"y", "n"},
       kNew,
       "The NEW values were written to the watch and read back; they were not stored in flash "
       "(the watch loses them at its next reset)."},
      {{"y", "y", "n"},
       kNew,
       "The NEW values were written to the watch and read back; they were stored in flash; the "
       "watch was not reset."},
      {{"y", "y", "y"},
       kNew,
       "The NEW values were written to the watch and read back; they were stored in flash and "
       "the watch was reset."},
      {{"y", "y", "n"},
       kOld,
       "The watch already held the NEW values; they were stored in flash; the watch was not "
       "reset."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last);
    SetUp();
    SetWatchValues(kOld);
    SetIni(c.iniValues);
    Answers(c.answers);
    EXPECT_EQ(RunHeqParameterTool(), 0);
    const std::string& out = FakeOs().out;
    ASSERT_FALSE(out.empty());
    const size_t lineStart = out.rfind('\n', out.size() - 2) + 1;
    EXPECT_EQ(out.substr(lineStart - 2), std::string(":\n") + c.last + "\n");
  }
}

// ---- Failures before the watch is reached

TEST_F(HeqToolTest, RedirectedOutputIsRefusedBeforeAnythingElse) {
  OutputRedirected = true;
  Answers({"y", "y", "y"});
  EXPECT_EQ(RunHeqParameterTool(), -100);
  EXPECT_EQ(FakeOs().out, Banner() + "Redirecting output not allowed\n");
  EXPECT_EQ(FakeOs().err, Banner() + "Redirecting output not allowed\n");
  EXPECT_TRUE(FakeProfile().calls.empty());
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_TRUE(FakeAp().events.empty());
  EXPECT_EQ(FakeOs().stdinLines.size(), 3u);
}

TEST_F(HeqToolTest, NoIniFileLeavesTheAccessPointUntouched) {
  FakeProfileRemoveFile(FakeProfilePath("\\ORV2PARAM.INI"));
  Answers({"y", "y", "y"});
  EXPECT_EQ(RunHeqParameterTool(), -3);
  const std::string message = "Error finding INI file - C:\\work\\TAMB5PARAM.INI\n";
  EXPECT_EQ(FakeOs().out, Banner() + message);
  EXPECT_EQ(FakeOs().err, message +
                              "Looked in C:\\work for ORV2PARAM.INI, ORV1PARAM.INI and "
                              "TAMB5PARAM.INI (a file without any section counts as missing).\n");
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_TRUE(FakeAp().events.empty());
}

TEST_F(HeqToolTest, AValueTheFieldCannotCarryLeavesTheAccessPointUntouched) {
  FakeProfileWriteFile(FakeProfilePath("\\ORV2PARAM.INI"), "[heq_info]\nheq_temp_offset=70000\n");
  Answers({"y", "y", "y"});
  EXPECT_EQ(RunHeqParameterTool(), -3);
  EXPECT_NE(FakeOs().err.find("heq_temp_offset=70000"), std::string::npos);
  EXPECT_EQ(FakeOs().out.find("INI file used"), std::string::npos);
  EXPECT_EQ(FakePorts().calls, 0);
  EXPECT_TRUE(FakeAp().events.empty());
}

// A file that holds none of the parameters would offer to write their
// defaults over the calibration: refused as a missing one is, before the
// access point is looked for, and no question asked.
TEST_F(HeqToolTest, AFileWithoutTheParametersLeavesTheAccessPointUntouched) {
  const std::string path = FakeProfilePath("\\ORV2PARAM.INI");
  const std::string nothingSent =
      "Nothing was sent to the watch: NEW would hold only the defaults (TC_flags=128, the others "
      "0), and a yes would write them over its calibration.\n";
  const struct {
    const char* text;
    std::string ini;  // ini=
    std::string failure;
    std::string notes;
  } cases[] = {
      {"[heq_inf]\nheq_a=7\n", "",
       "Error in INI file - " + path + ": it has no section [heq_info], only [heq_inf]\n",
       nothingSent},
      {"[heq_info]\nheq_aa=7\n", "",
       "Error in INI file - " + path +
           ": [heq_info] holds none of heq_a, heq_b, heq_c, heq_temp_offset, "
           "inhibition_correction, TC_flags, T2_b, T2_a5\n",
       "In [heq_info] of " + path + " but none of its eight keys, not used: heq_aa.\n" +
           nothingSent},
      // Named with ini=, the default file is not looked at.
      {"[heq_info]\nheq_a=7\n", "cal.ini", "Error finding INI file - C:\\work\\cal.ini\n",
       "The file named with ini= is not there, or holds no section (a file without any section "
       "counts as missing).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + c.ini);
    FakeOsReset();
    FakePortsReset();
    FakeProfileWriteFile(path, c.text);
    Answers({"y", "y", "y"});
    ProgramArgs args;
    args.ini = c.ini;
    EXPECT_EQ(RunHeqParameterTool(args), kParamIniFile);
    EXPECT_EQ(FakeOs().out, Banner() + c.failure);
    EXPECT_EQ(FakeOs().err, c.failure + c.notes);
    EXPECT_EQ(FakePorts().calls, 0);
    EXPECT_TRUE(FakeAp().events.empty());
  }
}

// ---- A watch that does not answer the information reads

struct SilenceCase {
  const char* name;
  int answers;         // replies the watch gives before it falls silent
  int failedRead;      // 0x33 frame (1-based) the access point refuses, 0 none
  const char* digits;  // written to standard error
  int reads;           // information requests sent
  std::string note;    // after the failure on standard error
};

void PrintTo(const SilenceCase& c, std::ostream* os) { *os << c.name; }

class HeqToolSilenceTest : public HeqToolTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(HeqToolSilenceTest, ShowsNoWatchValuesAndAsksNothing) {
  const SilenceCase& c = GetParam();
  watch.answersLeft = c.answers;
  int reads = 0;
  const int failedRead = c.failedRead;
  FakeAp().respond = [&reads, failedRead](const FakeBytes& frame) -> std::optional<FakeBytes> {
    if (frame[1] == 0x33 && ++reads == failedRead) return FakeApReply(0x33, 5);
    return std::nullopt;
  };
  Answers({"y", "y", "y"});
  EXPECT_EQ(RunHeqParameterTool(), -1);
  std::vector<std::string> sent(kInfoReads.begin(), kInfoReads.begin() + c.reads);
  sent.push_back(kEnd07);
  EXPECT_EQ(SentRequests(), sent);
  EXPECT_EQ(FakeOs().err, std::string("Simplicity protocol started - now start watch in sync "
                                      "mode!\n") +
                              c.digits + "\rError communicating with the watch!\n" + c.note);
  // The time line and the failure follow the INI line: no info lines, no
  // table, no question.
  const std::string out = FakeOs().out;
  const size_t time = out.find("UTC time = 2026-12-17 10:2");
  ASSERT_NE(time, std::string::npos);
  EXPECT_EQ(out.substr(out.find('\n', time) + 1), "Error communicating with the watch!\n");
  EXPECT_EQ(out.find("extra"), std::string::npos);
  EXPECT_EQ(out.find("OLD (watch)"), std::string::npos);
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(FakeOs().stdinLines.size(), 3u);
  EXPECT_FALSE(FakeAp().open);
}

INSTANTIATE_TEST_SUITE_P(
    HeqSilence, HeqToolSilenceTest,
    // A watch never in sync mode: the first read's 150 polls at 10 ms after
    // the 2 s pause that follows the prompt.
    ::testing::Values(SilenceCase{"never enters sync mode", 0, 0, "0", 1, SilentWatchNote(3)},
                      SilenceCase{"stops after two blocks", 2, 0, "012", 3, ""},
                      SilenceCase{"stops before extra3", 3, 0, "0123", 4, ""},
                      // Status 1 but the reply itself cannot be read: the flushed or
                      // zero buffer must not be shown as the watch's values.
                      SilenceCase{"extra1 reported but not read", 1000, 3, "01", 2, ""},
                      SilenceCase{"extra3 reported but not read", 1000, 5, "0123", 4, ""}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- A store or reset request the access point refuses

TEST_F(HeqToolTest, ARefusedStoreOrResetIsAFailedStepNamed) {
  const std::string kFlashFailure =
      "Error storing the NEW values in FLASH: the access point refused the request; the watch "
      "loses them at its next reset!\n";
  const std::string kResetFailure =
      "Error resetting the watch: the access point refused the request (the NEW values are "
      "stored in FLASH)!\n";
  const struct {
    const char* name;
    uint8_t refusedAction;  // byte 1 of the 0x53 request the access point refuses
    uint8_t status;         // its status byte
    int result;
    std::vector<std::string> heard;  // 0x53 requests that reached the watch
    int questions;
    std::string failure;
  } cases[] = {
      // No reset is offered: it would throw the unstored values away.
      {"flash store refused", 0x01, 5, kParamFlashRefused, {}, 2, kFlashFailure},
      {"flash store answered with status 0", 0x01, 0, kParamFlashRefused, {}, 2, kFlashFailure},
      {"reset refused", 0xA5, 5, kParamResetRefused, {kFlash53}, 3, kResetFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watch = ScriptedWatch();
    SetUp();
    const uint8_t action = c.refusedAction;
    const uint8_t status = c.status;
    FakeAp().respond = [action, status](const FakeBytes& frame) -> std::optional<FakeBytes> {
      if (frame[1] == 0x31 && frame[3] == 0x53 && frame[4] == action)
        return FakeApReply(0x31, status);
      return std::nullopt;
    };
    Answers({"y", "y", "y"});
    EXPECT_EQ(RunHeqParameterTool(), c.result);
    std::vector<std::string> tail = {kWrite51, kReadBack41, kWrite52, kReadBack42};
    tail.insert(tail.end(), c.heard.begin(), c.heard.end());
    tail.push_back(kEnd07);
    EXPECT_EQ(SentRequests(), Requests(tail));
    EXPECT_EQ(Questions(), c.questions);
    // The failure closes both streams, and the frame still ends sync mode.
    const std::string& out = FakeOs().out;
    const std::string& err = FakeOs().err;
    EXPECT_EQ(out.substr(out.size() - std::min(out.size(), c.failure.size())), c.failure);
    EXPECT_EQ(err.substr(err.size() - std::min(err.size(), c.failure.size())), c.failure);
    EXPECT_FALSE(FakeAp().open);
  }
}

// ---- log=FILE: written parameters are marked with their values

TEST_F(HeqToolTest, WrittenParametersAreMarkedInTheRateLog) {
  const std::string kValues =
      "heq_a=1000, heq_b=-2000, heq_c=300000, heq_temp_offset=-12, inhibition_correction=-56, "
      "TC_flags=129, T2_b=-300, T2_a5=400";
  const struct {
    const char* name;
    std::vector<std::string> answers;
    void (*tweak)(ScriptedWatch&);
    bool sameValues;  // the watch holds NEW already
    int result;
    std::string detail;  // empty: nothing appended
    // clang-format off
  } cases[] = {
      {"written and stored", {"y", "y", "n"}, NoTweak, false, 0, kValues},
      {"written, not stored", {"y", "n"}, NoTweak, false, 0, kValues},
      {"the user said no", {"n"}, NoTweak, false, 0, ""},
      {"values already set", {"y", "y", "n"}, NoTweak, true, 0, ""},
      {"extra1 not taken", {"y"}, Ignore51, false, kParamNotVerified,
       kValues + " (sent, not confirmed)"},
      {"extra2 not taken", {"y"}, Ignore52, false, kParamNotVerified,
       kValues + " (sent, not confirmed)"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    watch = ScriptedWatch();
    SetUp();
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    ProgramArgs args;
    args.log = folder.File("watch.csv");
    c.tweak(watch);
    if (c.sameValues) SetWatchValues(kNew);
    Answers(c.answers);
    EXPECT_EQ(RunHeqParameterTool(args), c.result);
    if (c.detail.empty()) {
      EXPECT_FALSE(std::filesystem::exists(args.log));
      continue;
    }
    const RateLog written = ParseRateLog(ReadWholeFile(args.log));
    ASSERT_EQ(written.records.size(), 1u);
    EXPECT_EQ(written.records[0].kind, RateRecordKind::kParametersWritten);
    EXPECT_EQ(written.records[0].detail, c.detail);
  }
}

}  // namespace
