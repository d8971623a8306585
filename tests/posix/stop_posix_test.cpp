// The stop handlers on a real POSIX system, each case in a child process so
// that this one keeps its own signal dispositions: a signal becomes a stop
// request that ends a sleep and a blocked read of standard input, a closed
// pipe does not kill the program, a second signal ends it at once, and after
// the clean stop the program ends by the signal that asked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "platform/os.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"

namespace {

// Runs `child` in a child process (its return value is the exit status) and
// returns the raw wait status. `parent` runs meanwhile with the child's pid.
int RunChild(const std::function<int()>& child,
             const std::function<void(pid_t)>& parent = [](pid_t) {}) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  parent(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Exit statuses the children use to say what went wrong.
constexpr int kNoStop = 10;
constexpr int kWrongSignal = 11;
constexpr int kSleptThrough = 12;
constexpr int kReadAnswered = 13;
constexpr int kAllWell = 0;

TEST(PosixStopTest, EachStopSignalRequestsTheStopAndEndsTheSleep) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signalNumber);
    const int status = RunChild([signalNumber] {
      OsInstallStopHandlers();
      raise(signalNumber);
      if (!StopRequested() || StopRequestCause() != StopCause::kSignal) return kNoStop;
      if (StopSignalNumber() != signalNumber) return kWrongSignal;
      // Stopped: a long sleep returns at once (the case would hang otherwise).
      OsSleep(600000);
      return kAllWell;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kAllWell);
  }
}

TEST(PosixStopTest, ASignalDuringASleepEndsIt) {
  const int status = RunChild(
      [] {
        OsInstallStopHandlers();
        OsSleep(600000);  // the parent's SIGINT ends it
        return StopSignalNumber() == SIGINT ? kAllWell : kSleptThrough;
      },
      [](pid_t pid) {
        usleep(200000);
        kill(pid, SIGINT);
      });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAllWell);
}

TEST(PosixStopTest, ASignalInterruptsABlockedReadOfStandardInput) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const int status = RunChild(
      [&input] {
        dup2(input[0], STDIN_FILENO);
        OsInstallStopHandlers();
        char line[16];
        // Nothing is ever written: only the signal ends the read.
        if (OsReadStdinLine(line, sizeof line)) return kReadAnswered;
        return StopSignalNumber() == SIGINT ? kAllWell : kNoStop;
      },
      [](pid_t pid) {
        usleep(200000);
        kill(pid, SIGINT);
      });
  close(input[0]);
  close(input[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAllWell);
}

TEST(PosixStopTest, AClosedPipeOnStandardOutputStopsTheRunInsteadOfKillingIt) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  close(output[0]);  // nobody reads: as `orv2get | head` once head is done
  const int status = RunChild([&output] {
    dup2(output[1], STDOUT_FILENO);
    OsInstallStopHandlers();
    for (int i = 0; i < 3; ++i) OsWriteStdout("line\n", 5);
    return StopSignalNumber() == SIGPIPE ? kAllWell : kNoStop;
  });
  close(output[1]);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAllWell);
}

TEST(PosixStopTest, ASecondSignalEndsTheProgramAtOnce) {
  const int status = RunChild([] {
    OsInstallStopHandlers();
    raise(SIGINT);
    raise(SIGTERM);
    return kAllWell;  // not reached
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
}

TEST(PosixStopTest, AfterTheStopTheProgramEndsByTheSignalThatAsked) {
  for (int signalNumber : {SIGINT, SIGTERM, SIGPIPE}) {
    SCOPED_TRACE(signalNumber);
    const int status = RunChild([signalNumber] {
      OsInstallStopHandlers();
      raise(signalNumber);
      return FinishProcess(kAllWell);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
  }
}

TEST(PosixStopTest, WithoutASignalTheProgramEndsWithItsStatus) {
  const int status = RunChild([] {
    OsInstallStopHandlers();
    RequestStop(StopCause::kDeviceGone);  // a hang-up is no signal
    return FinishProcess(7);
  });
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
