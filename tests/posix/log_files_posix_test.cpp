// The rate log's files on the POSIX side of the seam, on real files in a
// temporary folder: a name that is not a regular file is refused without
// waiting on it, the plot is replaced whole (never written through a
// symbolic link, never left cut by a failed write), the log is followed
// through a link and only appended to, and appends of programs running at
// once keep every record whole.
//
// Whatever could hang runs in a child process that the test waits for with a
// generous time-out, so a fault fails the test instead of stopping the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/log_files.h"
#include "rate/rate_log.h"
#include "rate/rate_log_file.h"
#include "unit/temp_folder.h"

namespace {

// Runs `child` in a child process; its exit status, or -1 when it did not
// end within 20 s (then it is killed).
int RunInChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  if (pid < 0) return -2;
  for (int waited = 0; waited < 2000; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

RateRecord AReading(int hour) {
  return MakeRateReading(uint64_t{13400000000} * 10000000 + uint64_t(hour) * 36000000000, 5123456,
                         0.4, 41000, 18, "standard");
}

// The files in the folder, by name.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class LogFilesPosixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.ok());
    log_ = folder_.File("watch.csv");
  }
  TempFolder folder_;
  std::string log_;
};

TEST_F(LogFilesPosixTest, ANameThatIsNotARegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = folder_.File("fifo.csv");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int master = -1;
  int slave = -1;
  char terminal[128] = {};
  ASSERT_EQ(openpty(&master, &slave, terminal, nullptr, nullptr), 0);
  const struct {
    std::string path;
    std::string kind;
  } cases[] = {
      {fifo, "a FIFO"},
      {terminal, "a terminal or other character device"},
      {"/dev/null", "a terminal or other character device"},
      {folder_.path(), "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The whole update, as a tool runs it: it ends, says why, and writes no plot.
    const int status = RunInChild([&] {
      RateLogUpdate update;
      std::string why;
      const bool appended = UpdateRateLog(c.path, AReading(0), update, why);
      const std::string expected =
          c.path + " is not a regular file (" + c.kind + "); nothing was appended";
      return !appended && why == expected && !update.plotWritten ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(std::filesystem::exists(c.path + ".svg"));

    std::string text, reason;
    EXPECT_EQ(ReadWholeLogFile(c.path, 1000, text, reason), LogFileResult::kNotAFile);
    EXPECT_EQ(reason, c.kind);
    EXPECT_EQ(AppendToLogFile(c.path, "x\n", reason), LogFileResult::kNotAFile);
    EXPECT_EQ(reason, c.kind);
  }
  // Nothing reached the terminal.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(read(master, &byte, 1), -1);
  close(slave);
  close(master);
}

TEST_F(LogFilesPosixTest, APlotThatIsASymbolicLinkIsReplacedNotWrittenThrough) {
  const std::string other = folder_.File("precious.txt");
  WriteWholeFile(other, "keep me\n");
  ASSERT_EQ(symlink(other.c_str(), (log_ + ".svg").c_str()), 0);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, AReading(0), update, why);
  ASSERT_TRUE(appended) << why;
  EXPECT_TRUE(update.plotWritten) << why;
  EXPECT_EQ(ReadWholeFile(other), "keep me\n");
  EXPECT_FALSE(std::filesystem::is_symlink(log_ + ".svg"));
  EXPECT_NE(ReadWholeFile(log_ + ".svg").find("<svg"), std::string::npos);
  EXPECT_EQ(Names(folder_.path()),
            (std::vector<std::string>{"precious.txt", "watch.csv", "watch.csv.svg"}));
}

TEST_F(LogFilesPosixTest, ALogThatIsASymbolicLinkIsFollowedAndOnlyAppendedTo) {
  std::filesystem::create_directory(folder_.File("synced"));
  const std::string target = folder_.File("synced/watch.csv");
  const std::string before = std::string(kRateLogHeader) + "\n" + FormatRateRecord(AReading(0));
  WriteWholeFile(target, before);
  ASSERT_EQ(symlink(target.c_str(), log_.c_str()), 0);
  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(log_, AReading(1), update, why);
  ASSERT_TRUE(appended) << why;
  EXPECT_TRUE(std::filesystem::is_symlink(log_));
  EXPECT_EQ(ReadWholeFile(target), before + FormatRateRecord(AReading(1)));
}

TEST_F(LogFilesPosixTest, AFailedPlotWriteLeavesTheOldPlotWhole) {
  const std::string plot = log_ + ".svg";
  WriteWholeFile(plot, "the old plot");
  // A file size limit stands in for a full disk: writes past it fail (EFBIG).
  const int status = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    std::string reason;
    if (ReplaceFileWhole(plot, std::string(5000, 'x'), reason) != LogFileResult::kFailed) return 3;
    if (reason != "File too large") return 4;
    // The whole update: the record is appended, the plot reported and kept.
    RateLogUpdate update;
    std::string why;
    const bool appended = UpdateRateLog(log_, AReading(0), update, why);
    if (!appended || update.plotWritten) return 5;
    return why == "cannot write the plot " + plot + ": File too large" ? 0 : 6;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(plot), "the old plot");
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"watch.csv", "watch.csv.svg"}));

  std::string reason;
  EXPECT_EQ(ReplaceFileWhole(plot, "the new plot", reason), LogFileResult::kDone);
  EXPECT_EQ(ReadWholeFile(plot), "the new plot");
  EXPECT_EQ(ReplaceFileWhole(folder_.File("no-such-folder/x.svg"), "x", reason),
            LogFileResult::kFailed);
  EXPECT_EQ(reason, "No such file or directory");
}

// A file size limit stands in for a full disk: the append comes out short
// and is cut back to the size the log had, under the log's lock, so that the
// record another run appended while this one waited for the lock stays whole.
TEST_F(LogFilesPosixTest, AnAppendCutShortIsCutBackAndNeverCutsAnotherRecord) {
  const std::string before = std::string(kRateLogHeader) + "\n" + FormatRateRecord(AReading(0));
  WriteWholeFile(log_, before);
  const std::string other = FormatRateRecord(AReading(1));
  const std::string ours = FormatRateRecord(
      MakeRateMark(RateRecordKind::kClockSet, AReading(2).time, std::string(200, 'x')));

  // Another run holds the lock and appends while this one waits for it.
  const int holder = open(log_.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(holder);  // the parent's description keeps the lock
    signal(SIGXFSZ, SIG_IGN);
    const rlim_t size = before.size() + other.size() + ours.size() / 2;
    const struct rlimit limit = {size, size};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    std::string reason;
    if (AppendToLogFile(log_, ours, reason) != LogFileResult::kFailed) _exit(3);
    _exit(reason == "File too large" ? 0 : 4);
  }
  ASSERT_GT(pid, 0);
  ASSERT_EQ(write(holder, other.data(), other.size()), ssize_t(other.size()));
  flock(holder, LOCK_UN);
  close(holder);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadWholeFile(log_), before + other);

  // The whole update under a limit: nothing appended, said so, no plot.
  const std::string whole = ReadWholeFile(log_);
  EXPECT_EQ(RunInChild([&] {
              signal(SIGXFSZ, SIG_IGN);
              const struct rlimit limit = {whole.size() + 10, whole.size() + 10};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
              RateLogUpdate update;
              std::string why;
              const bool appended = UpdateRateLog(log_, AReading(3), update, why);
              return !appended && !update.plotWritten &&
                             why == "cannot append to " + log_ +
                                        ": File too large; nothing was appended"
                         ? 0
                         : 1;
            }),
            0);
  EXPECT_EQ(ReadWholeFile(log_), whole);
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"watch.csv"}));
}

// The plot keeps the mode of the file it replaces, and a log named near the
// 255-byte limit of a name still gets its plot: the temporary name beside it
// is shortened to fit.
TEST_F(LogFilesPosixTest, ThePlotKeepsItsModeAndALongNameGetsItsPlot) {
  const std::string plot = log_ + ".svg";
  WriteWholeFile(plot, "the old plot");
  ASSERT_EQ(chmod(plot.c_str(), 0600), 0);
  RateLogUpdate update;
  std::string why;
  UpdateRateLog(log_, AReading(0), update, why);
  ASSERT_TRUE(update.plotWritten) << why;
  struct stat info;
  ASSERT_EQ(stat(plot.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  const std::string longLog = folder_.File(std::string(247, 'w') + ".csv");  // plot: 255 bytes
  const bool appended = UpdateRateLog(longLog, AReading(0), update, why);
  ASSERT_TRUE(appended) << why;
  EXPECT_TRUE(update.plotWritten) << why;
  EXPECT_NE(ReadWholeFile(longLog + ".svg").find("</svg>"), std::string::npos);
  EXPECT_EQ(Names(folder_.path()).size(), 4u);  // both logs and both plots, nothing else
}

TEST_F(LogFilesPosixTest, ReadingAndItsLimits) {
  std::string text = "stale", reason;
  EXPECT_EQ(ReadWholeLogFile(folder_.File("missing.csv"), 100, text, reason),
            LogFileResult::kMissing);
  EXPECT_EQ(text, "");
  WriteWholeFile(log_, std::string(200000, 'a'));
  EXPECT_EQ(ReadWholeLogFile(log_, 200000, text, reason), LogFileResult::kDone);
  EXPECT_EQ(text.size(), 200000u);
  EXPECT_EQ(ReadWholeLogFile(log_, 199999, text, reason), LogFileResult::kTooLarge);
  EXPECT_EQ(text, "");
}

TEST_F(LogFilesPosixTest, AppendsOfProgramsRunningAtOnceKeepEveryRecordWhole) {
  constexpr int kWriters = 8;
  constexpr int kRecords = 200;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int r = 0; r < kRecords; ++r) {
        std::string reason;
        const std::string record = FormatRateRecord(
            MakeRateMark(RateRecordKind::kClockSet, AReading(r).time,
                         "writer " + std::to_string(w) + " " + std::string(100 + w * 10, 'x')));
        if (AppendToLogFile(log_, record, reason) != LogFileResult::kDone) _exit(1);
      }
      _exit(0);
    }
    ASSERT_GT(pid, 0);
    writers.push_back(pid);
  }
  for (pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const RateLog log = ParseRateLog(std::string(kRateLogHeader) + "\n" + ReadWholeFile(log_));
  EXPECT_EQ(log.records.size(), static_cast<size_t>(kWriters * kRecords));
  EXPECT_TRUE(log.notes.empty());
}

TEST_F(LogFilesPosixTest, RunsLoggingAtOnceLeaveAWholePlotAndEveryRecord) {
  constexpr int kRuns = 12;
  std::vector<pid_t> runs;
  for (int r = 0; r < kRuns; ++r) {
    const pid_t pid = fork();
    if (pid == 0) {
      // One time for all: a reading dated before one logged before it would be left out.
      RateLogUpdate update;
      std::string why;
      const bool appended = UpdateRateLog(log_, AReading(0), update, why);
      _exit(appended && update.plotWritten ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    runs.push_back(pid);
  }
  for (pid_t pid : runs) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Runs that found no file yet may each have added the header: it may repeat.
  const RateLog log = ParseRateLog(ReadWholeFile(log_));
  EXPECT_EQ(log.records.size(), static_cast<size_t>(kRuns));
  const std::string svg = ReadWholeFile(log_ + ".svg");
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  EXPECT_EQ(svg.find("</svg>"), svg.size() - 7) << svg.size();
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"watch.csv", "watch.csv.svg"}));
}

}  // namespace
