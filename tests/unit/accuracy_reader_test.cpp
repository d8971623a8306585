#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_log_files.h"
#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fakes/fake_watch_clock.h"
#include "platform/portable/output.h"
#include "platform/portable/startup.h"
#include "rate/rate_log.h"
#include "rate/utc_text.h"
#include "rate_test_support.h"
#include "silent_watch_note.h"
#include "sync/time_samples.h"
#include "temp_folder.h"
#include "tools/tools.h"

namespace {

const char* const kReminder =
    "Remember that TIMING is USELESS without an ATOMIC SYNC in the last minute!!!\n";
const char* const kWaitMessage =
    "Simplicity protocol started - now start watch in sync mode and wait about 25s.\n";
const char* const kCommunicationError = "Communication error!\n";

FakeBytes Hex(const char* text) {
  FakeBytes bytes;
  std::istringstream in(text);
  unsigned value;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::string Banner() {
  char text[128];
  snprintf(text, sizeof text, "ORV2GET / TAMB8GET (accuracy reader) built %s\n", BuildDate());
  return text;
}

std::string Repeat(const char* code, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += std::string(" ") + code;
  return text;
}

// The access point's own commands after the watch's 0x07 (0x31 carrying it).
std::string CommandsAfterEndSync() {
  std::string codes;
  bool after = false;
  char code[4];
  for (const FakeBytes& frame : FakeAp().frames) {
    if (after) {
      snprintf(code, sizeof code, "%02x", frame[1]);
      codes += codes.empty() ? code : std::string(" ") + code;
    }
    if (frame.size() > 3 && frame[1] == 0x31 && frame[3] == 0x07) after = true;
  }
  return codes;
}

const char* const kExtra0 = "00 fb 01 23 45 67 f4 ff";
const char* const kExtra1 = "00 00 fa 00 50 fb ff ff b8 88 00 00 d6 ff ff ff fd";
const char* const kExtra2 = "00 04 00 00 00 5e d0 b2 39 30 00 00 6a ff 2c 01 80";
const char* const kExtra3 = "00 07 2b 1a 40 e2 01 00 0f 04 f6 ff 00 03 16 7f 09";
const char* const kExtra4 = "00 00 64 00 38 ff 2c 01 70 fe";

class AccuracyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeOsReset();
    FakeApReset();
    FakePortsReset();
    FakeWatchClockReset();
    OutputRedirected = false;
    ClearTimeSamples();
    FakePorts().ports = {{5, kFakeAccessPointDescription}};
    FakeWatchClockState& watch = FakeWatchClock();
    watch.offsetMs = 250;
    watch.blocks[0] = Hex(kExtra0);
    watch.blocks[1] = Hex(kExtra1);
    watch.blocks[2] = Hex(kExtra2);
    watch.blocks[3] = Hex(kExtra3);
    watch.blocks[4] = Hex(kExtra4);
  }

  // Refuses (status 0) the reads (0x33) numbered from `first` on; the flush is
  // read 1, the information blocks 2 to 5 or 6, then the time samples.
  static void RefuseReadsFrom(int first) {
    auto reads = std::make_shared<int>(0);
    FakeAp().respond = [reads, first](const FakeBytes& frame) -> std::optional<FakeBytes> {
      if (frame[1] == 0x33 && ++*reads >= first) return FakeApReply(0x33, 0);
      return std::nullopt;
    };
  }

  // `note`: what follows the failure on standard error (a watch that never
  // answered is told when to start sync mode).
  void ExpectCommunicationError(int result, const std::string& note = "") {
    EXPECT_EQ(result, -1);
    EXPECT_EQ(FakeOs().out, Banner() + kCommunicationError);
    const std::string end = kCommunicationError + note;
    ASSERT_GE(FakeOs().err.size(), end.size());
    EXPECT_EQ(FakeOs().err.substr(FakeOs().err.size() - end.size()), end);
    // Sync mode still ended; the link stopped; no reset, no close.
    ASSERT_FALSE(FakeAp().watchRequests.empty());
    EXPECT_EQ(FakeAp().watchRequests.back()[0], 0x07);
    EXPECT_EQ(CommandsAfterEndSync(), "09");
    EXPECT_TRUE(FakeAp().open);
  }
};

struct FirmwareCase {
  const char* name;
  bool extended;
  const char* digits;
  const char* kindByte;
  int infoLines;
};

class AccuracyReaderFirmwareTest : public AccuracyReaderTest,
                                   public ::testing::WithParamInterface<FirmwareCase> {};

TEST_P(AccuracyReaderFirmwareTest, CompleteRun) {
  const FirmwareCase& c = GetParam();
  FakeWatchClock().extended = c.extended;
  ASSERT_EQ(RunAccuracyReader(), 0);

  EXPECT_EQ(FakeWatchCodes(),
            std::string(c.extended ? "40 41 42 43 44" : "40 41 42 43") + Repeat("02", 22) + " 07");
  EXPECT_EQ(FakeOs().err,
            std::string(kReminder) + kWaitMessage + c.digits + "\r" + std::string(22, '.') + "\r");

  const std::vector<std::string> lines = Lines(FakeOs().out);
  ASSERT_EQ(lines.size(), 1u + 20 + 1 + 2 + c.infoLines) << FakeOs().out;
  EXPECT_EQ(lines[0] + "\n", Banner());
  for (int i = 2; i <= 21; ++i) {
    char expected[32];
    snprintf(expected, sizeof expected, "diff %02d = 250", i);
    EXPECT_EQ(lines[i - 1], expected);
  }
  EXPECT_EQ(lines[21].rfind("UTC time = 2026-12-17 10:20:", 0), 0u) << lines[21];
  EXPECT_EQ(lines[22], "average diff = 250    std. dev. =  0.0");
  EXPECT_EQ(lines[23], "irq_err_min = 0 irq_err_max = 0");
  EXPECT_EQ(lines[24], "extra0 info 01 23 45 67 -5 -12");
  EXPECT_EQ(lines[25], "extra1 info 250 -1200 35000 -42 -3");
  EXPECT_EQ(lines[26], "extra2 info 3000000000 12345 -150 300 80 4");
  EXPECT_EQ(lines[27], std::string("extra3 info 123456 -654321 1a2b 9 7 firmware: ") + c.kindByte +
                           " 03 1 [July 16] 7");
  if (c.extended) {
    EXPECT_EQ(lines[28], "extra4 info 100 -200 300 -400");
  }

  // Link stopped, access point reset, port closed, in that order.
  EXPECT_EQ(CommandsAfterEndSync(), "09 01");
  EXPECT_EQ(FakeAp().events.back(), "close");
}

INSTANTIATE_TEST_SUITE_P(Firmware, AccuracyReaderFirmwareTest,
                         ::testing::Values(FirmwareCase{"standard", false, "0123", "00", 4},
                                           FirmwareCase{"extended", true, "01234", "cc", 5}),
                         [](const ::testing::TestParamInfo<FirmwareCase>& info) {
                           return info.param.name;
                         });

TEST_F(AccuracyReaderTest, FirstBlockAnsweredOnTheFifthAttempt) {
  FakeWatchClock().silentAttempts[0] = 4;
  EXPECT_EQ(RunAccuracyReader(), 0);
  EXPECT_EQ(FakeWatchClock().requestsOf[0x40], 5);
  EXPECT_NE(FakeOs().out.find("average diff = 250 "), std::string::npos);
}

struct SilentCase {
  int block;
  int silentAttempts;
  int requestsSent;
  const char* digits;
  int noteSeconds;  // the no-answer note's bound; 0 when the watch answered once
};

class AccuracyReaderSilentTest : public AccuracyReaderTest,
                                 public ::testing::WithParamInterface<SilentCase> {};

TEST_P(AccuracyReaderSilentTest, UnansweredBlockEndsWithCommunicationError) {
  const SilentCase& c = GetParam();
  FakeWatchClock().silentAttempts[c.block] = c.silentAttempts;
  const std::string note = c.noteSeconds ? SilentWatchNote(c.noteSeconds) : "";
  ExpectCommunicationError(RunAccuracyReader(), note);
  EXPECT_EQ(FakeWatchClock().requestsOf[0x40 + c.block], c.requestsSent);
  EXPECT_EQ(FakeWatchClock().timeRequests, 0);
  EXPECT_EQ(FakeOs().err,
            std::string(kReminder) + kWaitMessage + c.digits + kCommunicationError + note);
}

INSTANTIATE_TEST_SUITE_P(Blocks, AccuracyReaderSilentTest,
                         ::testing::Values(SilentCase{0, 5, 5, "", 9},  // never enters sync mode
                                           SilentCase{1, 3, 3, "0", 0},
                                           SilentCase{3, 3, 3, "012", 0}));

TEST_F(AccuracyReaderTest, WatchThatNeverAnswers) {
  FakeWatchClock().answers = false;
  // Five attempts of 150 polls at 10 ms after the 2 s pause that follows the prompt.
  ExpectCommunicationError(RunAccuracyReader(), SilentWatchNote(9));
  EXPECT_EQ(FakeWatchCodes(), "40 40 40 40 40 07");
}

TEST_F(AccuracyReaderTest, ExtendedBlockUnansweredEndsWithCommunicationError) {
  FakeWatchClock().extended = true;
  FakeWatchClock().silentAttempts[4] = 3;
  ExpectCommunicationError(RunAccuracyReader());
  EXPECT_EQ(FakeWatchClock().timeRequests, 0);
}

// A reply that was reported waiting but could not be read: the step fails
// although the buffer status still reads 1, and nothing unreceived is shown.
// A time sample's read that fails is asked again, kMaxLostReplies times in a
// pass, before the pass gives up.
struct FailedReadCase {
  const char* name;
  int firstRefusedRead;
  int timeRequests;
};

class AccuracyReaderFailedReadTest : public AccuracyReaderTest,
                                     public ::testing::WithParamInterface<FailedReadCase> {};

TEST_P(AccuracyReaderFailedReadTest, EndsWithCommunicationError) {
  RefuseReadsFrom(GetParam().firstRefusedRead);
  ExpectCommunicationError(RunAccuracyReader());
  EXPECT_EQ(FakeWatchClock().timeRequests, GetParam().timeRequests);
  EXPECT_EQ(FakeOs().out.find("extra"), std::string::npos);
  EXPECT_EQ(FakeOs().out.find("diff"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, AccuracyReaderFailedReadTest,
    ::testing::Values(FailedReadCase{"block extra2", 4, 0},  // 3 attempts, each read refused
                      FailedReadCase{"first time sample", 6, 1 + kMaxLostReplies},
                      FailedReadCase{"tenth time sample", 15, 10 + kMaxLostReplies}),
    [](const ::testing::TestParamInfo<FailedReadCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name;
    });

TEST_F(AccuracyReaderTest, NoSampleRepliesAreNotCounted) {
  FakeWatchClock().noSampleAt = {0, 1, 9, 21};
  EXPECT_EQ(RunAccuracyReader(), 0);
  EXPECT_EQ(FakeWatchClock().timeRequests, 26);
  EXPECT_NE(FakeOs().err.find(std::string(22, '.') + "\r"), std::string::npos);
  EXPECT_EQ(FakeOs().err.find(std::string(23, '.')), std::string::npos);
  EXPECT_NE(FakeOs().out.find("diff 21 = 250\n"), std::string::npos);
}

TEST_F(AccuracyReaderTest, EndlessNoSampleRepliesEndWithCommunicationError) {
  FakeWatchClock().noSampleFrom = 5;
  ExpectCommunicationError(RunAccuracyReader());
  EXPECT_EQ(FakeWatchClock().timeRequests, 5 + 1 + kMaxNoSampleRepeats);
}

struct IrqCase {
  std::vector<uint8_t> irqErrs;  // by sample
  const char* line;
};

class AccuracyReaderIrqTest : public AccuracyReaderTest,
                              public ::testing::WithParamInterface<IrqCase> {};

TEST_P(AccuracyReaderIrqTest, RangeStartsAtSampleZeroAndZero) {
  FakeWatchClock().irqErrs = GetParam().irqErrs;
  ASSERT_EQ(RunAccuracyReader(), 0);
  EXPECT_NE(FakeOs().out.find(std::string(GetParam().line) + "\n"), std::string::npos)
      << FakeOs().out;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AccuracyReaderIrqTest,
    ::testing::Values(
        // Sample 0 at 0 keeps the minimum at 0 although samples 2..21 are larger.
        IrqCase{{0, 1, 5, 6, 7, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 9},
                "irq_err_min = 0 irq_err_max = 9"},
        // Sample 1 never counts; sample 0 only seeds the minimum.
        IrqCase{{200, 1, 3, 7, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
                "irq_err_min = 3 irq_err_max = 7"},
        IrqCase{{0, 250}, "irq_err_min = 0 irq_err_max = 0"}));

TEST_F(AccuracyReaderTest, HalfHourZoneReportsTheTrueOffset) {
  for (int32_t bias : {-330, -345, 210}) {
    SetUp();
    FakeOs().localBiasMinutes = bias;
    FakeWatchClock().offsetMs = -37;
    ASSERT_EQ(RunAccuracyReader(), 0) << bias;
    EXPECT_NE(FakeOs().out.find("average diff = -37    std. dev. =  0.0\n"), std::string::npos)
        << bias << FakeOs().out;
  }
}

// A reply whose minute is 60 is no sample of a clock (a late reply to another
// request, taken for this one): the sample is taken again.
TEST_F(AccuracyReaderTest, SampleWithMinuteSixtyIsTakenAgain) {
  FakeWatchClock().forcedMinute = {-1, -1, -1, 60};
  ASSERT_EQ(RunAccuracyReader(), 0);
  EXPECT_EQ(FakeWatchClock().timeRequests, 23);
  for (int i = 2; i < 22; ++i) {
    char line[32];
    snprintf(line, sizeof line, "diff %02d = 250\n", i);
    EXPECT_NE(FakeOs().out.find(line), std::string::npos) << i;
  }
  EXPECT_EQ(FakeOs().err.find("left out"), std::string::npos);
  EXPECT_NE(FakeOs().out.find("average diff = 250 "), std::string::npos);
}

TEST_F(AccuracyReaderTest, SamplesThatNeverAgreeGiveNoStatisticsAndMinusOne) {
  FakeWatchClock().forcedSecond = std::vector<int>(100, 61);
  EXPECT_EQ(RunAccuracyReader(), -1);
  // The pass and one retake of each of its samples.
  EXPECT_EQ(FakeWatchClock().timeRequests, 44);
  EXPECT_EQ(FakeOs().out.find("diff"), std::string::npos);
  EXPECT_EQ(FakeOs().out.find("average"), std::string::npos);
  EXPECT_EQ(FakeOs().out.find("irq_err"), std::string::npos);
  // The blocks were received: they are shown, and the run ends normally.
  EXPECT_NE(FakeOs().out.find("extra3 info"), std::string::npos);
  EXPECT_EQ(CommandsAfterEndSync(), "09 01");
  EXPECT_FALSE(FakeAp().open);
  // The failing exit says why, last, on both streams.
  const std::string failure = "Error measuring the watch's time: its time samples do not agree!\n";
  ASSERT_GE(FakeOs().out.size(), failure.size());
  EXPECT_EQ(FakeOs().out.substr(FakeOs().out.size() - failure.size()), failure);
  ASSERT_GE(FakeOs().err.size(), failure.size());
  EXPECT_EQ(FakeOs().err.substr(FakeOs().err.size() - failure.size()), failure);
}

// ---- log=FILE: each complete reading appended to the rate log

class AccuracyReaderLogTest : public AccuracyReaderTest {
 protected:
  void SetUp() override {
    AccuracyReaderTest::SetUp();
    ASSERT_TRUE(folder_.ok());
    args_.log = folder_.File("watch.csv");
  }

  // A fresh console for the next run, the PC's clock `days` later.
  static void NextRunAfterDays(int days) {
    FakeOs().out.clear();
    FakeOs().err.clear();
    FakeOs().transcript.clear();
    FakeOs().now += static_cast<uint64_t>(days) * 24 * 3600 * 1000 * kFileTimeUnitsPerMs;
  }

  std::string Log() const { return ReadWholeFile(args_.log); }
  static std::string Header() { return std::string(kRateLogHeader) + "\n"; }

  TempFolder folder_;
  ProgramArgs args_;
};

TEST_F(AccuracyReaderLogTest, AReadingIsAppendedWithItsFirstCountedSampleTime) {
  FakeWatchClock().extended = true;
  ASSERT_EQ(RunAccuracyReader(args_), 0);
  const std::string printed = FakeOs().out;

  // Sample 2 is the first to enter the figures (0 and 1 never do).
  const std::string time = FormatUtcIso(TimeSamples().records[2].sendTime);
  const RateLog log = ParseRateLog(Log());
  EXPECT_TRUE(log.notes.empty());
  ASSERT_EQ(log.records.size(), 1u);
  const RateRecord& r = log.records[0];
  // The log keeps the exact average, not the printed 250: the scripted watch
  // reads its clock 0.25 ms after the midpoint the polls give (they find the
  // reply in the millisecond it is ready, so the window's middle is half a
  // poll early), and its counts lie up to 0.03 ms past the millisecond.
  const std::string start = Header() + time + ",reading,250.3,0.0,";
  EXPECT_EQ(Log().substr(0, start.size()), start);
  EXPECT_EQ(r.offsetTenthsMs, 2503);
  EXPECT_GT(r.delayTenthsMs, 0);
  EXPECT_EQ(r.samples, 20);
  EXPECT_EQ(r.firmware, "extended");
  EXPECT_TRUE(std::filesystem::exists(args_.log + ".svg"));

  // One reading gives no rate: standard output is what it is without log=,
  // and a line that says when a reading gives one.
  SetUp();
  FakeWatchClock().extended = true;
  ASSERT_EQ(RunAccuracyReader(), 0);
  uint64_t inAnHour = 0;
  ASSERT_TRUE(ParseUtcIso(time, inAnHour));
  inAnHour += kUtcUnitsPerHour;
  EXPECT_EQ(printed, FakeOs().out + "no rate yet: 1 reading in the log; a reading from " +
                         FormatUtcIso(inAnHour) + " on gives one\n");
}

TEST_F(AccuracyReaderLogTest, TheLoggedReadingIsNamedOnALineOfItsOwn) {
  ASSERT_EQ(RunAccuracyReader(args_), 0);
  const RateLog log = ParseRateLog(Log());
  ASSERT_EQ(log.records.size(), 1u);
  // The sample dots' line is ended first, then one line says what went where.
  const std::string tail = std::string(22, '.') + "\r\nLogged " +
                           DescribeRateRecord(log.records[0]) + " in " + args_.log +
                           "; the plot is " + args_.log + ".svg\n";
  const std::string& err = FakeOs().err;
  ASSERT_GE(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
}

TEST_F(AccuracyReaderLogTest, ThreeReadingsDaysApartPrintTheRate) {
  // The watch gains 1 s a day: 250, 2250, 4250 ms at two-day steps.
  for (int run = 0; run < 3; ++run) {
    if (run > 0) NextRunAfterDays(2);
    FakeWatchClock().offsetMs = 250 + 2000 * run;
    ASSERT_EQ(RunAccuracyReader(args_), 0) << run;
  }
  const std::vector<std::string> lines = Lines(FakeOs().out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "rate = +1.00 s/day (+11.6 ppm) +/- 0.00 s/day over 3 readings in 4.0 days");
  // The information lines come first: the rate closes the reading.
  EXPECT_EQ(lines[lines.size() - 2].rfind("extra3 info", 0), 0u);
  EXPECT_EQ(ParseRateLog(Log()).records.size(), 3u);
  EXPECT_EQ(CountOf(Log(), Header()), 1);
  EXPECT_EQ(FakeOs().err.find("rate"), std::string::npos);
}

TEST_F(AccuracyReaderLogTest, RunsWithoutACompleteReadingAppendNothing) {
  const struct {
    const char* name;
    void (*arrange)();
    int result;
  } cases[] = {
      {"no access point", [] { FakePorts().ports.clear(); }, -2},
      {"a silent watch", [] { FakeWatchClock().answers = false; }, -1},
      {"samples cut short", [] { RefuseReadsFrom(15); }, -1},
      {"samples that never agree",
       [] { FakeWatchClock().forcedSecond = std::vector<int>(100, 61); }, -1},
  };
  for (const auto& c : cases) {
    SetUp();
    c.arrange();
    EXPECT_EQ(RunAccuracyReader(args_), c.result) << c.name;
    EXPECT_FALSE(std::filesystem::exists(args_.log)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(args_.log + ".svg")) << c.name;
  }
}

TEST_F(AccuracyReaderLogTest, ALogThatCannotBeWrittenIsReportedAndTheReadingStands) {
  const std::string foreign = "#!/bin/sh\necho hello\n";
  WriteWholeFile(args_.log, foreign);
  ProgramArgs full;
  full.log = folder_.File("full.csv");
  const struct {
    const ProgramArgs& args;
    const char* appendFails;  // the file seam's failure (a full disk)
    std::string message;
  } cases[] = {
      {args_, "",
       args_.log + " is not a rate log (its first line is not \"" + kRateLogHeader +
           "\"); nothing was appended\n"},
      {full, "No space left on device",
       "cannot append to " + full.log + ": No space left on device; nothing was appended\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    args_.log = folder_.File("watch.csv");
    FakeLogFilesReset();
    FakeLogFiles().appendFails = c.appendFails;
    ASSERT_EQ(RunAccuracyReader(c.args), 0);
    FakeLogFilesReset();
    const std::string& err = FakeOs().err;
    ASSERT_GE(err.size(), c.message.size());
    EXPECT_EQ(err.substr(err.size() - c.message.size()), c.message);
    EXPECT_NE(FakeOs().out.find("average diff = 250 "), std::string::npos);
  }
  EXPECT_EQ(ReadWholeFile(args_.log), foreign);
}

TEST_F(AccuracyReaderLogTest, DamagedLinesAreNamedAndSkipped) {
  WriteWholeFile(args_.log,
                 Header() + "2026-12-10T08:00:00.000Z,reading,oops,0.4,4.1,18,standard,\n");
  ASSERT_EQ(RunAccuracyReader(args_), 0);
  EXPECT_NE(FakeOs().err.find(args_.log + ", line 2: offset 'oops' is not a number of milliseconds"
                                          " (line skipped)\n"),
            std::string::npos)
      << FakeOs().err;
  EXPECT_EQ(ParseRateLog(Log()).records.size(), 1u);
}

}  // namespace
