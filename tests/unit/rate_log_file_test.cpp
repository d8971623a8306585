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
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_log_files.h"
#include "rate/rate_fit.h"
#include "rate_test_support.h"
#include "temp_folder.h"

namespace {

// The header with its line end: what a new or empty file receives before its first record.
const std::string kHeader = std::string(kRateLogHeader) + "\n";

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// "LOG" in a case's texts stands for the log's path.
std::string WithLog(std::string text, const std::string& log) {
  // The search resumes after the inserted path, so a path that itself contains "LOG" is not
  // replaced again.
  for (size_t at = text.find("LOG"); at != std::string::npos;
       at = text.find("LOG", at + log.size()))
    text.replace(at, 3, log);
  return text;
}

// One update of the log: the scene before it, and what it must leave.
struct UpdateCase {
  const char* name = "";
  // nullopt leaves no file at the log's path; an empty string leaves an empty file.
  std::optional<std::string> before = {};      // the log's text; none: no file
  std::optional<std::string> plotBefore = {};  // a plot already beside it
  // The rest of the scene (a folder or a FIFO in the way).
  std::function<void(const std::string& log)> prepare = {};
  // Copied into FakeLogFiles before the case runs, so the file seam fails as the case needs.
  FakeLogFilesState faults = {};  // what the file seam does
  const char* logName = "watch.csv";
  // By default the record is a reading at the start hour with a 1 ms offset.
  RateRecord record = RecordOf(Reading(0, 1));
  bool appended = true;
  // The message UpdateRateLog must leave, with LOG standing for the path; empty means none.
  std::string why = "";
  // The log's text after; none: what was there (the header when it was
  // empty) with the record after it when appended, else what was there.
  std::optional<std::string> after = {};
  // False only where the plot is refused after a good append.
  bool plotWritten = true;  // only ever after an append
  std::vector<std::string> notes = {};
  std::string rateLineStart = "";  // the rate line starts so (all of it when empty)
  // Each pair is a text and how many times the written SVG must contain it, counted with CountOf.
  std::vector<std::pair<std::string, int>> inPlot = {};  // texts the plot holds, and how often
};

// After the first reading of a log: when the next one can give a rate.
const char* const kNoRateYet =
    "no rate yet: 1 reading in the log; a reading from 2026-12-10T09:00:00.000Z on gives one";

// Builds the scenes. Shared texts are made first so a case's before and after can be built from
// them.
std::vector<UpdateCase> UpdateCases() {
  const std::string twoReadings = LogText({Reading(0, 0), Reading(24, 600)});
  // The header with eight names, followed by one record formatted by the current writer.
  const std::string eightFields =
      std::string(kRateLogEightFieldHeader) + "\n" + FormatRateRecord(RecordOf(Reading(0, 0)));
  RateRecord synchronised = RecordOf(Reading(24, 600));
  SetRateClockState(synchronised, RateClockState::kSynchronised, 1, 2);
  const std::string cutShort = LogText({Reading(0, 0)}) + "2026-12-10T09:00:00.000Z,reading,12";
  const RateRecord third = RecordOf(Reading(48, 1000));
  return {
      {.name = "a new file gets the header, then the record",
       .record = RecordOf(Reading(0, 512.3)),
       .rateLineStart = kNoRateYet},
      {.name = "an empty file gets the header", .before = "", .rateLineStart = kNoRateYet},
      {.name = "an existing log is only appended to",
       .before = twoReadings,
       .record = third,
       .rateLineStart = "rate = +0.50 s/day (+5.8 ppm) +/- 0.06 s/day over 3 readings in 2.0 days",
       .inPlot = {{"<path ", 1}, {"Watch offset and rate: watch.csv", 1}}},
      // A log begun by the first release goes on as it is: its header not
      // rewritten, its lines read.
      {.name = "a log with the eight-name header is appended to as it is",
       .before = eightFields,
       .record = synchronised,
       .rateLineStart = "rate = "},
      {.name = "a mark ends the rate and is drawn",
       .before = LogText({Reading(0, 0), Reading(24, 600), Reading(48, 1000)}),
       .record = RecordOf(ClockSet(49)),
       // The segment before the mark keeps its line.
       .inPlot = {{"stroke-dasharray", 1}, {"<path ", 1}}},
      {.name = "a line cut short is ended, reported and skipped",
       .before = cutShort,
       .record = RecordOf(Reading(2, 20)),
       .after = cutShort + "\n" + FormatRateRecord(RecordOf(Reading(2, 20))),
       .notes = {"LOG, line 3: 3 fields where a record has 8 or 14 (line skipped)"},
       .rateLineStart = "rate = +0.24 s/day (+2.8 ppm) over"},
      {.name = "a foreign file is left alone",
       .before = "#!/bin/sh\necho hello\n",
       .appended = false,
       .why = "LOG is not a rate log (its first line is not \"" + std::string(kRateLogHeader) +
              "\"); nothing was appended"},
      {.name = "a folder that does not exist",
       .logName = "no-such-folder/watch.csv",
       .appended = false,
       .why = "cannot append to LOG: No such file or directory; nothing was appended"},
      {.name = "a folder where the log should be",
       .prepare = [](const std::string& log) { std::filesystem::create_directory(log); },
       .appended = false,
       .why = "LOG is not a regular file (a folder); nothing was appended"},
      {.name = "a FIFO is refused without waiting on it",
       .prepare = [](const std::string& log) { mkfifo(log.c_str(), 0600); },
       .logName = "fifo.csv",
       .appended = false,
       .why = "LOG is not a regular file (a FIFO); nothing was appended"},
      {.name = "a plot that cannot be written is reported after the append",
       .prepare = [](const std::string& log) { std::filesystem::create_directory(log + ".svg"); },
       .why = "cannot write the plot LOG.svg: Is a directory",
       .plotWritten = false,
       .rateLineStart = kNoRateYet},
      {.name = "the seam refuses the plot: the old one stays",
       .plotBefore = "the old plot",
       .faults = {.replaceFails = "No space left on device"},
       .why = "cannot write the plot LOG.svg: No space left on device",
       .plotWritten = false,
       .rateLineStart = kNoRateYet},
      {.name = "the seam refuses the append",
       .faults = {.appendFails = "No space left on device"},
       .appended = false,
       .why = "cannot append to LOG: No space left on device; nothing was appended"},
      // A write that comes out short (a full disk) is taken back: no half
      // record stays for every later reading to skip.
      {.name = "a write cut short is taken back",
       .before = twoReadings,
       .faults = {.writeFails = "No space left on device", .writeStopsAfter = 40},
       .record = third,
       .appended = false,
       .why = "cannot append to LOG: No space left on device; nothing was appended"},
      {.name = "where the cut fails too, the message says what stays",
       .before = twoReadings,
       .faults = {.writeFails = "No space left on device",
                  .writeStopsAfter = 40,
                  .truncateFails = "Input/output error"},
       .record = third,
       .appended = false,
       .why = "cannot append to LOG: No space left on device; 40 bytes of it stay in the file "
              "(cutting them off failed: Input/output error)",
       .after = twoReadings + FormatRateRecord(third).substr(0, 40)},
  };
}

// Each case gets a fresh folder, so no file, plot or fault is carried over from the case before.
TEST(RateLogFile, UpdateCases) {
  for (const UpdateCase& c : UpdateCases()) {
    SCOPED_TRACE(c.name);
    FakeLogFiles() = c.faults;
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string log = folder.File(c.logName);
    const std::string plot = log + ".svg";
    // The scene is made in order: the log, then any old plot, then the prepare step. The prepare
    // step puts a folder or a FIFO where no file was written.
    if (c.before) WriteWholeFile(log, *c.before);
    if (c.plotBefore) WriteWholeFile(plot, *c.plotBefore);
    if (c.prepare) c.prepare(log);

    RateLogUpdate update;
    std::string why;
    EXPECT_EQ(UpdateRateLog(log, c.record, update, why), c.appended);
    // The expected message has LOG replaced by this case's path.
    EXPECT_EQ(why, WithLog(c.why, log));

    // Unless the case gives the text after: an append adds the record to what was there, with the
    // header first when the file was missing or empty; a refused update leaves the text unchanged.
    const std::string was = c.before.value_or("");
    const std::string expected = c.after ? *c.after
                                 : c.appended
                                     ? (was.empty() ? kHeader : was) + FormatRateRecord(c.record)
                                     : was;
    // With no file before and no append, the path must hold no regular file, though a folder or
    // FIFO made by the prepare step stays.
    if (c.appended || c.before) {
      EXPECT_EQ(ReadWholeFile(log), expected);
    } else {
      EXPECT_FALSE(std::filesystem::is_regular_file(log));
    }
    std::vector<std::string> notes;
    for (const std::string& note : c.notes) notes.push_back(WithLog(note, log));
    EXPECT_EQ(update.notes, notes);
    // Only the start of the rate line is compared, since its figures depend on the case.
    EXPECT_EQ(update.rateLine.substr(0, c.rateLineStart.size()), c.rateLineStart);
    if (c.rateLineStart.empty()) {
      EXPECT_EQ(update.rateLine, "");
    }

    // A plot only from a log that took the record.
    EXPECT_EQ(update.plotWritten, c.appended && c.plotWritten);
    if (update.plotWritten) {
      EXPECT_EQ(update.plotPath, plot);
      const std::string svg = ReadWholeFile(plot);
      EXPECT_EQ(XmlProblem(svg), "");
      for (const auto& text : c.inPlot) EXPECT_EQ(CountOf(svg, text.first), text.second);
    } else if (c.plotBefore) {
      EXPECT_EQ(ReadWholeFile(plot), *c.plotBefore);
    } else if (!c.appended) {
      EXPECT_FALSE(Exists(plot));
    }
  }
  // Resets the seam so later tests use real files without faults.
  FakeLogFilesReset();
}

TEST(RateLogFile, TheUpdateSaysWhatWentWhere) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  const RateRecord reading =
      MakeRateReading(Utc(2026, 12, 17, 4, 43, 31, 123), 5123456, 0.4, 41000, 18, "standard");
  const RateRecord mark =
      MakeRateMark(RateRecordKind::kClockSet, Utc(2026, 12, 18, 9, 0, 2, 500), "set");
  RateLogUpdate update;
  std::string why;
  ASSERT_TRUE(UpdateRateLog(log, reading, update, why)) << why;
  // The reading's offset is printed in milliseconds with one decimal, followed by where the log
  // and the plot are.
  EXPECT_EQ(update.summary, "Logged the reading of 2026-12-17T04:43:31.123Z (offset 512.3 ms) in " +
                                log + "; the plot is " + log + ".svg");
  ASSERT_TRUE(UpdateRateLog(log, mark, update, why)) << why;
  EXPECT_EQ(update.summary, "Logged the clock-set mark of 2026-12-18T09:00:02.500Z in " + log +
                                "; the plot is " + log + ".svg");
  EXPECT_EQ(DescribeRateRecord(
                MakeRateMark(RateRecordKind::kTemperatureOffsetWritten, Utc(2026, 12, 18), "")),
            "the tempoff mark of 2026-12-18T00:00:00.000Z");

  // Without a plot, the summary names the log alone.
  FakeLogFilesReset();
  // The append succeeds, but replacing the plot fails.
  FakeLogFiles().replaceFails = "No space left on device";
  ASSERT_TRUE(UpdateRateLog(log, RecordOf(Reading(0, 1)), update, why));
  // Reading(0, 1) logs 1 ms, so the summary says "offset 1.0 ms".
  EXPECT_EQ(update.summary, "Logged the reading of " + FormatUtcIso(HoursAfterStart(0)) +
                                " (offset 1.0 ms) in " + log);
  FakeLogFilesReset();
}

// A real write cut short by the system (a file size limit, as a full disk
// would) is taken back all the same: the log stays as it was.
TEST(RateLogFile, AWriteTheSystemCutsShortIsTakenBack) {
  // A real system limit is used here, so no fault from the seam may be left over.
  FakeLogFilesReset();
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  const std::string before = LogText({Reading(0, 0), Reading(24, 600)});
  WriteWholeFile(log, before);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // The limit is set in a child process, so the test process keeps no file size limit.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
    // ending the process.
    signal(SIGXFSZ, SIG_IGN);
    // The file can grow only 20 bytes past its current text, less than a whole record, so the
    // append's write comes out short.
    const struct rlimit limit = {before.size() + 20, before.size() + 20};
    // Exit status 2 means the limit could not be set.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    RateLogUpdate update;
    std::string why;
    const bool appended = UpdateRateLog(log, RecordOf(Reading(48, 1000)), update, why);
    // The result travels through the pipe, because expectations checked in the child would never
    // reach the parent's test.
    const std::string answer = (appended ? "appended " : "") + why;
    // _exit leaves without running the copied test framework's exit handlers. Status 0 means the
    // whole answer reached the pipe.
    _exit(write(report[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
  }
  // The parent closes its write end, so the read loop sees end of file once the child exits.
  close(report[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t got; (got = read(report[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, got);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The short write is taken back, so the message says nothing was appended.
  EXPECT_EQ(answer, "cannot append to " + log + ": File too large; nothing was appended");
  // The log is back to its text from before.
  EXPECT_EQ(ReadWholeFile(log), before);
  // A refused append draws no plot.
  EXPECT_FALSE(Exists(log + ".svg"));
}

// The report reads the log, appends nothing, and redraws the plot; a log it
// cannot report on leaves the plot as it was.
TEST(RateLogFile, AReportReadsTheLogAndRedrawsThePlot) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  const std::string text =
      LogText({Reading(0, 0), Reading(24, 500), ClockSet(25), Reading(26, 3)}) +
      "2026-12-12T09:00:00.000Z,reading,12\n";
  WriteWholeFile(log, text);
  // The seam is reset here so its call list holds only what ReportRateLog does.
  FakeLogFilesReset();
  RateLogReport report;
  std::string why;
  ASSERT_TRUE(ReportRateLog(log, report, why)) << why;
  EXPECT_EQ(ReadWholeFile(log), text);
  EXPECT_EQ(report.lines, FormatRateReport(ParseRateLog(text).records));
  // Two stretches, before and after the mark, give a heading and a rate line each.
  EXPECT_EQ(report.lines.size(), 4u);
  EXPECT_EQ(report.notes, std::vector<std::string>{log + ", line 6: 3 fields where a record has 8 "
                                                         "or 14 (line skipped)"});
  EXPECT_TRUE(report.plotWritten);
  EXPECT_EQ(XmlProblem(ReadWholeFile(log + ".svg")), "");
  EXPECT_EQ(report.summary, "Drew the plot " + log + ".svg from " + log + " (3 readings, 1 mark)");
  // Exactly one read of the log and one plot replacement: the report never appends.
  EXPECT_EQ(FakeLogFiles().calls,
            (std::vector<std::string>{"read " + log, "replace " + log + ".svg"}));

  // When the plot is refused, the report still succeeds and its lines are kept; only why and
  // plotWritten show the failure.
  FakeLogFiles().replaceFails = "No space left on device";
  ASSERT_TRUE(ReportRateLog(log, report, why));
  EXPECT_FALSE(report.plotWritten);
  EXPECT_EQ(report.lines.size(), 4u);
  EXPECT_EQ(why, "cannot write the plot " + log + ".svg: No space left on device");
  FakeLogFilesReset();

  const std::string foreign = folder.File("notes.txt");
  WriteWholeFile(foreign, "a shopping list\n");
  const std::string empty = folder.File("empty.csv");
  WriteWholeFile(empty, "");
  const std::string dir = folder.File("a-folder");
  std::filesystem::create_directory(dir);
  // Each refused path is checked for its message, and no plot may be drawn beside it.
  const struct {
    std::string path;
    std::string why;
  } refused[] = {
      {folder.File("missing.csv"), "there is no rate log in " + folder.File("missing.csv") +
                                       " yet (no such file, or an empty one)"},
      {empty, "there is no rate log in " + empty + " yet (no such file, or an empty one)"},
      {foreign, foreign + " is not a rate log (its first line is not \"" + kRateLogHeader + "\")"},
      {dir, dir + " is not a regular file (a folder)"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(ReportRateLog(c.path, report, why)) << c.path;
    EXPECT_EQ(why, c.why);
    EXPECT_FALSE(Exists(c.path + ".svg")) << c.path;
  }
}

TEST(RateLogFile, TheWholeFileIsRead) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string log = folder.File("watch.csv");
  std::string text;
  std::string error;
  // A missing file reads as success with empty text, and that is the case the report refuses as
  // "no rate log yet".
  EXPECT_TRUE(ReadRateLogFile(folder.File("missing.csv"), text, error));
  EXPECT_EQ(text, "");
  std::string big = kHeader;
  while (big.size() < 200000) big += FormatRateRecord(RecordOf(Reading(big.size() / 100.0, 1)));
  WriteWholeFile(log, big);
  EXPECT_TRUE(ReadRateLogFile(log, text, error));
  // Every byte comes back, not only the start of the file.
  EXPECT_EQ(text, big);
}

}  // namespace
