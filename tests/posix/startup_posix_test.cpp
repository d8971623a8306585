// The POSIX start-up facts: whether standard output is redirected (a
// character device, a file, a pipe, a closed descriptor), the timer, the
// priority, and the programs' start-up on them (a file size limit included).
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/portable/startup.h"

namespace {

// Points standard output at fd for the life of the scope.
class StdoutScope {
 public:
  explicit StdoutScope(int fd) : saved_(dup(STDOUT_FILENO)) {
    fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StdoutScope() {
    fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(PosixStartupTest, StandardOutputIsRedirectedUnlessItIsACharacterDevice) {
  const int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  {
    StdoutScope scope(null);
    EXPECT_FALSE(OsStdoutRedirected());
  }
  close(null);

  char path[] = "/tmp/orv_stdout_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  {
    StdoutScope scope(file);
    EXPECT_TRUE(OsStdoutRedirected());
  }
  close(file);
  unlink(path);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    StdoutScope scope(pipeEnds[1]);
    EXPECT_TRUE(OsStdoutRedirected());
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // A closed standard output is a stream of unknown type.
  {
    StdoutScope scope(STDOUT_FILENO);
    close(STDOUT_FILENO);
    EXPECT_TRUE(OsStdoutRedirected());
  }
}

// In a child process, so that this one keeps its scheduling: whether the call
// said it raised the priority, and whether it did.
TEST(PosixStartupTest, TheTimingPriorityIsRaisedWhenAllowedAndGivenBack) {
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int niceBefore = getpriority(PRIO_PROCESS, 0);
    const bool raised = OsSetTimingPriority(true);
    const bool realTime = (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO;
    const bool nicer = getpriority(PRIO_PROCESS, 0) < niceBefore;
    // Off: back to the normal class and the nice value it had.
    const bool lowered = OsSetTimingPriority(false);
    const bool normal = sched_getscheduler(0) == SCHED_OTHER &&
                        getpriority(PRIO_PROCESS, 0) == niceBefore && lowered;
    const char answer[4] = {raised ? 'y' : 'n', realTime ? 'y' : 'n', nicer ? 'y' : 'n',
                            normal ? 'y' : 'n'};
    _exit(write(report[1], answer, sizeof answer) == sizeof answer ? 0 : 1);
  }
  close(report[1]);
  char answer[5] = {};
  EXPECT_EQ(read(report[0], answer, 4), 4);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string got(answer);
  // Raised: real-time, or at least a lower nice value. Not raised: untouched.
  if (got[0] == 'y') {
    EXPECT_TRUE(got[1] == 'y' || got[2] == 'y') << got;
  } else {
    EXPECT_EQ(got.substr(0, 3), "nnn");
  }
  EXPECT_EQ(got[3], 'y') << "the timing priority was not given back";
}

TEST(PosixStartupTest, TheTimerReportsOneMillisecond) {
  EXPECT_EQ(OsFinestTimerPeriodMs(), 1u);
  OsUseTimerPeriod(1);  // nothing to ask for here
}

// The start-up of the programs in a child process whose standard output is
// fd: whether it counts as redirected.
char RedirectedAfterStartUp(int fd) {
  int report[2];
  if (pipe(report) != 0) return '?';
  const pid_t child = fork();
  if (child == 0) {
    dup2(fd, STDOUT_FILENO);
    InitProcess();
    const char answer = OutputRedirected ? 'y' : 'n';
    _exit(write(report[1], &answer, 1) == 1 ? 0 : 1);
  }
  close(report[1]);
  char answer = '?';
  if (read(report[0], &answer, 1) != 1) answer = '?';
  close(report[0]);
  waitpid(child, nullptr, 0);
  return answer;
}

TEST(PosixStartupTest, StartUpCountsEverythingButACharacterDeviceAsRedirected) {
  const int null = open("/dev/null", O_WRONLY);
  EXPECT_EQ(RedirectedAfterStartUp(null), 'n');
  close(null);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(RedirectedAfterStartUp(pipeEnds[1]), 'y');
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// After the programs' start-up a write past the file size limit fails with
// EFBIG: the program goes on to report it rather than being ended by SIGXFSZ.
TEST(PosixStartupTest, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProgram) {
  char path[] = "/tmp/orv_fsize_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    InitProcess();
    const struct rlimit limit = {100, 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    const std::string bytes(150, 'x');
    if (write(file, bytes.data(), bytes.size()) != 100) _exit(3);  // up to the limit
    const bool refused = write(file, bytes.data(), bytes.size()) < 0 && errno == EFBIG;
    _exit(refused ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(file);
  unlink(path);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The programs' start-up in a child whose standard streams `closed` are
// closed: whether each of descriptors 0..2 is open afterwards, whether the
// next file opened got a number above them, and whether standard output
// counts as redirected ("yyy" "y" "y" for a closed standard output).
std::string StartUpWithClosedStreams(const std::vector<int>& closed) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    for (int fd : closed) close(fd);
    InitStandardStreams();
    InitProcess();
    std::string answer;
    for (int fd = 0; fd <= 2; ++fd) answer += fcntl(fd, F_GETFD) != -1 ? 'y' : 'n';
    // As the port or the rate log would be opened next.
    const int next = open("/dev/zero", O_RDONLY);
    answer += next > STDERR_FILENO ? 'y' : 'n';
    answer += OutputRedirected ? 'y' : 'n';
    _exit(write(report[1], answer.data(), answer.size()) == 5 ? 0 : 1);
  }
  close(report[1]);
  char answer[8] = {};
  const ssize_t length = read(report[0], answer, sizeof answer);
  close(report[0]);
  waitpid(child, nullptr, 0);
  return std::string(answer, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(PosixStartupTest, AClosedStandardStreamIsNeverTheNumberOfAFileOpenedLater) {
  const struct {
    const char* name;
    std::vector<int> closed;
  } cases[] = {
      {"standard input", {STDIN_FILENO}},
      {"standard output", {STDOUT_FILENO}},
      {"standard error", {STDERR_FILENO}},
      {"all three", {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = StartUpWithClosedStreams(c.closed);
    ASSERT_EQ(got.size(), 5u) << got;
    EXPECT_EQ(got.substr(0, 4), "yyyy") << "a closed stream left free for the port or the log";
    // The test run's own standard output may be redirected too (ctest): only
    // a closed one is sure to count as redirected.
    const bool outputClosed = c.closed.size() > 1 || c.closed[0] == STDOUT_FILENO;
    if (outputClosed) {
      EXPECT_EQ(got[4], 'y') << "a closed standard output counts as redirected";
    }
  }
}

}  // namespace
