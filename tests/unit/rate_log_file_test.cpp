// The rate log on disk: appended to and never rewritten, a foreign file left
// alone, the plot written beside it, and the failures reported.
#include "rate/rate_log_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fakes/fake_log_files.h"
#include "rate/rate_fit.h"
#include "rate_test_support.h"
#include "temp_folder.h"

namespace {

class RateLogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    log_ = folder_.File("watch.csv");
  }

  static std::string Read(const std::string& path) { return ReadWholeFile(path); }
  static void Write(const std::string& path, const std::string& text) {
    WriteWholeFile(path, text);
  }
  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  TempFolder folder_;
  std::string dir_;
  std::string log_;
};

const std::string kHeader = std::string(kRateLogHeader) + "\n";

TEST_F(RateLogFileTest, ANewFileGetsTheHeaderThenTheRecord) {
  const RateRecord reading = RecordOf(Reading(0, 512.3));
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, reading, update, why);
  EXPECT_TRUE(appended);
  EXPECT_EQ(why, "");
  EXPECT_TRUE(update.notes.empty());
  EXPECT_EQ(update.rateLine,
            "no rate yet: 1 reading in the log; a reading from 2026-12-10T09:00:00.000Z on gives "
            "one");
  EXPECT_EQ(Read(log_), kHeader + FormatRateRecord(reading));
  EXPECT_TRUE(update.plotWritten);
  EXPECT_EQ(update.plotPath, log_ + ".svg");
  EXPECT_EQ(XmlProblem(Read(log_ + ".svg")), "");
}

TEST_F(RateLogFileTest, AnEmptyFileGetsTheHeader) {
  Write(log_, "");
  RateLogUpdate update;
  std::string why;
  ASSERT_TRUE(UpdateRateLog(log_, RecordOf(Reading(0, 1)), update, why)) << why;
  EXPECT_EQ(Read(log_), kHeader + FormatRateRecord(RecordOf(Reading(0, 1))));
}

TEST_F(RateLogFileTest, AnExistingLogIsOnlyAppendedTo) {
  const std::string before = LogText({Reading(0, 0), Reading(24, 600)});
  Write(log_, before);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, RecordOf(Reading(48, 1000)), update, why);
  ASSERT_TRUE(appended);
  EXPECT_EQ(Read(log_), before + FormatRateRecord(RecordOf(Reading(48, 1000))));
  EXPECT_EQ(update.rateLine,
            "rate = +0.50 s/day (+5.8 ppm) +/- 0.06 s/day over 3 readings in 2.0 days");

  const std::string svg = Read(log_ + ".svg");
  EXPECT_EQ(XmlProblem(svg), "");
  EXPECT_EQ(CountOf(svg, "<path "), 1);
  EXPECT_NE(svg.find("Watch offset and rate: watch.csv"), std::string::npos);
}

// A log begun by the first release, whose header names eight fields, goes on
// as it is: appended to, its header not rewritten, its lines read.
TEST_F(RateLogFileTest, ALogWithTheEightNameHeaderIsAppendedToAsItIs) {
  const std::string before =
      std::string(kRateLogEightFieldHeader) + "\n" + FormatRateRecord(RecordOf(Reading(0, 0)));
  Write(log_, before);
  RateRecord reading = RecordOf(Reading(24, 600));
  SetRateClockState(reading, RateClockState::kSynchronised, 1, 2);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, reading, update, why);
  ASSERT_TRUE(appended) << why;
  EXPECT_TRUE(update.notes.empty());
  EXPECT_EQ(Read(log_), before + FormatRateRecord(reading));
  EXPECT_NE(update.rateLine, "");
}

TEST_F(RateLogFileTest, AMarkEndsTheRateAndIsDrawn) {
  Write(log_, LogText({Reading(0, 0), Reading(24, 600), Reading(48, 1000)}));
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, RecordOf(ClockSet(49)), update, why);
  ASSERT_TRUE(appended);
  EXPECT_EQ(update.rateLine, "");
  const std::string svg = Read(log_ + ".svg");
  EXPECT_EQ(CountOf(svg, "stroke-dasharray"), 1);
  EXPECT_EQ(CountOf(svg, "<path "), 1);  // the segment before the mark keeps its line
}

TEST_F(RateLogFileTest, ALineCutShortIsEndedReportedAndSkipped) {
  const std::string before = LogText({Reading(0, 0)}) + "2026-12-10T09:00:00.000Z,reading,12";
  Write(log_, before);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, RecordOf(Reading(2, 20)), update, why);
  ASSERT_TRUE(appended);
  EXPECT_EQ(Read(log_), before + "\n" + FormatRateRecord(RecordOf(Reading(2, 20))));
  EXPECT_EQ(update.notes,
            std::vector<std::string>{
                log_ + ", line 3: 3 fields where a record has 8 or 14 (line skipped)"});
  EXPECT_EQ(update.rateLine.substr(0, 34), "rate = +0.24 s/day (+2.8 ppm) over");
}

TEST_F(RateLogFileTest, AForeignFileIsLeftAlone) {
  const std::string foreign = "#!/bin/sh\necho hello\n";
  Write(log_, foreign);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, RecordOf(Reading(0, 1)), update, why);
  EXPECT_FALSE(appended);
  EXPECT_EQ(why, log_ + " is not a rate log (its first line is not \"" + kRateLogHeader +
                     "\"); nothing was appended");
  EXPECT_EQ(Read(log_), foreign);
  EXPECT_FALSE(update.plotWritten);
  EXPECT_FALSE(Exists(log_ + ".svg"));
}

TEST_F(RateLogFileTest, AFailedAppendIsReported) {
  const std::string missingFolder = dir_ + "/no-such-folder/watch.csv";
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(missingFolder, RecordOf(Reading(0, 1)), update, why);
  EXPECT_FALSE(appended);
  EXPECT_EQ(why, "cannot append to " + missingFolder +
                     ": No such file or directory; nothing was appended");
  EXPECT_FALSE(update.plotWritten);

  // A folder where the log should be cannot be read.
  std::filesystem::create_directory(log_);
  RateLogUpdate folder;
  std::string folderWhy;
  const bool folderAppended = UpdateRateLog(log_, RecordOf(Reading(0, 1)), folder, folderWhy);
  EXPECT_FALSE(folderAppended);
  EXPECT_NE(folderWhy.find("nothing was appended"), std::string::npos) << folderWhy;
}

TEST_F(RateLogFileTest, AFailedPlotIsReportedAfterTheAppend) {
  std::filesystem::create_directory(log_ + ".svg");
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, RecordOf(Reading(0, 1)), update, why);
  EXPECT_TRUE(appended);
  EXPECT_FALSE(update.plotWritten);
  EXPECT_EQ(why, "cannot write the plot " + log_ + ".svg: Is a directory");
  EXPECT_EQ(Read(log_), kHeader + FormatRateRecord(RecordOf(Reading(0, 1))));
}

TEST_F(RateLogFileTest, TheUpdateSaysWhatWentWhere) {
  const RateRecord reading =
      MakeRateReading(Utc(2026, 12, 17, 4, 43, 31, 123), 5123456, 0.4, 41000, 18, "standard");
  const RateRecord mark =
      MakeRateMark(RateRecordKind::kClockSet, Utc(2026, 12, 18, 9, 0, 2, 500), "set");
  RateLogUpdate update;
  std::string why;
  ASSERT_TRUE(UpdateRateLog(log_, reading, update, why)) << why;
  EXPECT_EQ(update.summary, "Logged the reading of 2026-12-17T04:43:31.123Z (offset 512.3 ms) in " +
                                log_ + "; the plot is " + log_ + ".svg");
  ASSERT_TRUE(UpdateRateLog(log_, mark, update, why)) << why;
  EXPECT_EQ(update.summary, "Logged the clock-set mark of 2026-12-18T09:00:02.500Z in " + log_ +
                                "; the plot is " + log_ + ".svg");
  EXPECT_EQ(DescribeRateRecord(
                MakeRateMark(RateRecordKind::kTemperatureOffsetWritten, Utc(2026, 12, 18), "")),
            "the tempoff mark of 2026-12-18T00:00:00.000Z");
}

TEST_F(RateLogFileTest, FailuresAtTheFileSeamAreReported) {
  FakeLogFilesReset();
  WriteWholeFile(log_ + ".svg", "the old plot");
  FakeLogFiles().replaceFails = "No space left on device";
  RateLogUpdate plotFailed;
  std::string plotFailedWhy;
  const bool plotFailedAppended =
      UpdateRateLog(log_, RecordOf(Reading(0, 1)), plotFailed, plotFailedWhy);
  EXPECT_TRUE(plotFailedAppended);
  EXPECT_FALSE(plotFailed.plotWritten);
  EXPECT_EQ(plotFailedWhy, "cannot write the plot " + log_ + ".svg: No space left on device");
  EXPECT_EQ(plotFailed.summary, "Logged the reading of " + FormatUtcIso(HoursAfterStart(0)) +
                                    " (offset 1.0 ms) in " + log_);
  EXPECT_EQ(Read(log_ + ".svg"), "the old plot");

  FakeLogFilesReset();
  FakeLogFiles().appendFails = "No space left on device";
  RateLogUpdate appendFailed;
  std::string appendFailedWhy;
  const bool appendFailedAppended =
      UpdateRateLog(log_, RecordOf(Reading(1, 1)), appendFailed, appendFailedWhy);
  EXPECT_FALSE(appendFailedAppended);
  EXPECT_EQ(appendFailedWhy,
            "cannot append to " + log_ + ": No space left on device; nothing was appended");
  EXPECT_EQ(appendFailed.summary, "");
  // No plot is drawn from a log that did not take the record.
  EXPECT_EQ(FakeLogFiles().calls, (std::vector<std::string>{"read " + log_, "append " + log_}));
  FakeLogFilesReset();
}

// The report reads the log, appends nothing, and redraws the plot; a log it
// cannot report on leaves the plot as it was.
TEST_F(RateLogFileTest, AReportReadsTheLogAndRedrawsThePlot) {
  const std::string text =
      LogText({Reading(0, 0), Reading(24, 500), ClockSet(25), Reading(26, 3)}) +
      "2026-12-12T09:00:00.000Z,reading,12\n";
  Write(log_, text);
  FakeLogFilesReset();
  RateLogReport report;
  std::string why;
  ASSERT_TRUE(ReportRateLog(log_, report, why)) << why;
  EXPECT_EQ(Read(log_), text);
  EXPECT_EQ(report.lines, FormatRateReport(ParseRateLog(text).records));
  EXPECT_EQ(report.lines.size(), 4u);
  EXPECT_EQ(report.notes, std::vector<std::string>{log_ + ", line 6: 3 fields where a record has 8 "
                                                          "or 14 (line skipped)"});
  EXPECT_TRUE(report.plotWritten);
  EXPECT_EQ(XmlProblem(Read(log_ + ".svg")), "");
  EXPECT_EQ(report.summary,
            "Drew the plot " + log_ + ".svg from " + log_ + " (3 readings, 1 mark)");
  EXPECT_EQ(FakeLogFiles().calls,
            (std::vector<std::string>{"read " + log_, "replace " + log_ + ".svg"}));

  FakeLogFiles().replaceFails = "No space left on device";
  ASSERT_TRUE(ReportRateLog(log_, report, why));
  EXPECT_FALSE(report.plotWritten);
  EXPECT_EQ(report.lines.size(), 4u);
  EXPECT_EQ(why, "cannot write the plot " + log_ + ".svg: No space left on device");
  FakeLogFilesReset();

  const std::string foreign = folder_.File("notes.txt");
  Write(foreign, "a shopping list\n");
  const std::string empty = folder_.File("empty.csv");
  Write(empty, "");
  const struct {
    std::string path;
    std::string why;
  } refused[] = {
      {folder_.File("missing.csv"), "there is no rate log in " + folder_.File("missing.csv") +
                                        " yet (no such file, or an empty one)"},
      {empty, "there is no rate log in " + empty + " yet (no such file, or an empty one)"},
      {foreign, foreign + " is not a rate log (its first line is not \"" + kRateLogHeader + "\")"},
      {dir_, dir_ + " is not a regular file (a folder)"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(ReportRateLog(c.path, report, why)) << c.path;
    EXPECT_EQ(why, c.why);
    EXPECT_FALSE(Exists(c.path + ".svg")) << c.path;
  }
}

// A write that comes out short (here a file size limit, as a full disk would)
// is taken back: the log stays as it was, without a half record that every
// later reading would skip, and the update says nothing was appended.
TEST_F(RateLogFileTest, AnAppendCutShortIsTakenBack) {
  FakeLogFilesReset();
  const std::string before = LogText({Reading(0, 0), Reading(24, 600)});
  Write(log_, before);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {before.size() + 20, before.size() + 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    RateLogUpdate update;
    std::string why;
    const bool appended = UpdateRateLog(log_, RecordOf(Reading(48, 1000)), update, why);
    const std::string answer = (appended ? "appended " : "") + why;
    _exit(write(report[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
  }
  close(report[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(answer, "cannot append to " + log_ + ": File too large; nothing was appended");
  EXPECT_EQ(Read(log_), before);
  EXPECT_FALSE(Exists(log_ + ".svg"));

  // Where the cut fails too, the message says what stays instead.
  FakeLogFiles().appendLeavesPart = "No space left on device; 40 bytes of it stay in the file";
  RateLogUpdate partly;
  std::string partlyWhy;
  const bool partlyAppended = UpdateRateLog(log_, RecordOf(Reading(48, 1000)), partly, partlyWhy);
  EXPECT_FALSE(partlyAppended);
  EXPECT_EQ(partlyWhy, "cannot append to " + log_ +
                           ": No space left on device; 40 bytes of it stay in the file");
  FakeLogFilesReset();
}

TEST_F(RateLogFileTest, ANameThatIsNotARegularFileIsRefused) {
  const std::string fifo = dir_ + "/fifo.csv";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(fifo, RecordOf(Reading(0, 1)), update, why);
  EXPECT_FALSE(appended);
  EXPECT_EQ(why, fifo + " is not a regular file (a FIFO); nothing was appended");
  EXPECT_FALSE(Exists(fifo + ".svg"));
}

TEST_F(RateLogFileTest, TheWholeFileIsRead) {
  std::string text;
  std::string error;
  EXPECT_TRUE(ReadRateLogFile(dir_ + "/missing.csv", text, error));
  EXPECT_EQ(text, "");
  std::string big = kHeader;
  while (big.size() < 200000) big += FormatRateRecord(RecordOf(Reading(big.size() / 100.0, 1)));
  Write(log_, big);
  EXPECT_TRUE(ReadRateLogFile(log_, text, error));
  EXPECT_EQ(text, big);
}

}  // namespace
