// The stop handlers on a real POSIX system, each case in a child process so
// that this one keeps its own signal dispositions: a signal becomes a stop
// request that ends a sleep and a blocked read of standard input, a closed
// pipe does not kill the program, a second signal ends it at once, no end
// leaves the port exclusive, a signal the caller ignored stays ignored, and
// after the clean stop the program ends by the signal that asked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/os.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"
#include "platform/serial.h"

namespace {

// A child that has not ended by then is taken to hang in a wait that missed
// its stop (a guard against a hung test, not a measure of speed).
constexpr int kHangGuardSeconds = 30;
constexpr int kHung = -1;

// Runs `child` in a child process (its return value is the exit status) and
// returns the raw wait status, or kHung. `parent` runs meanwhile with the
// child's pid.
int RunChild(
    const std::function<int()>& child, const std::function<void(pid_t)>& parent = [](pid_t) {}) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    alarm(kHangGuardSeconds);  // SIGALRM's default action ends a child that hangs
    _exit(child());
  }
  parent(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) return kHung;
  return status;
}

// Exit statuses the children use to say what went wrong.
constexpr int kNoStop = 10;
constexpr int kWrongSignal = 11;
constexpr int kSleptThrough = 12;
constexpr int kReadAnswered = 13;
constexpr int kDidNotEnd = 14;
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

TEST(PosixStopTest, ASignalTheCallerIgnoredStaysIgnored) {
  // As `nohup` leaves SIGHUP, or a service manager SIGPIPE.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(signalNumber);
    const int status = RunChild([signalNumber] {
      signal(signalNumber, SIG_IGN);
      OsInstallStopHandlers();
      raise(signalNumber);
      return StopRequested() ? kNoStop : kAllWell;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kAllWell) << "the ignored signal asked for the stop";
  }
}

// The shell's status for a closed pipe, 141, without the signal the caller ignored.
TEST(PosixStopTest, WithSigpipeIgnoredAClosedPipeStillStopsTheRunAndEndsWithoutTheSignal) {
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  close(output[0]);
  const int status = RunChild([&output] {
    signal(SIGPIPE, SIG_IGN);
    dup2(output[1], STDOUT_FILENO);
    OsInstallStopHandlers();
    OsWriteStdout("line\n", 5);  // EPIPE
    if (!StopRequested() || StopRequestCause() != StopCause::kSignal) return kNoStop;
    if (StopSignalNumber() != SIGPIPE) return kWrongSignal;
    return FinishProcess(kAllWell);
  });
  close(output[1]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the ignored signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
}

// The stop's look at the request and the wait that follows are two steps: a
// signal between them, or one that another thread took (the read is then not
// interrupted), must still end the wait for an answer. Here a second thread
// takes the signal, as the only way to place it outside the read at will.
TEST(PosixStopTest, ASignalAnotherThreadTookEndsTheReadOfStandardInput) {
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const int status = RunChild([&input] {
    dup2(input[0], STDIN_FILENO);
    OsInstallStopHandlers();
    std::thread signaller([] {
      usleep(200000);
      raise(SIGINT);  // to this thread: the main thread's read is not interrupted
    });
    char line[16];
    const bool answered = OsReadStdinLine(line, sizeof line);
    signaller.join();
    if (answered) return kReadAnswered;
    return StopSignalNumber() == SIGINT ? kAllWell : kNoStop;
  });
  close(input[0]);
  close(input[1]);
  ASSERT_NE(status, kHung) << "the read went on waiting after the stop";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), kAllWell);
}

// The port held exclusively: the flag stays on the terminal while its other
// side is open (the simulator's pseudo-terminal, here this process's), so every
// way a program ends with the port still open clears it, or an ordinary user's
// next run finds the port busy: the end of main (a failure that skips the
// access point's reset leaves the port to it), the end by the signal after the
// clean stop, and the second signal's immediate exit.
TEST(PosixStopTest, EveryEndWithThePortOpenLeavesItNotExclusive) {
  const struct {
    const char* end;
    std::function<void()> body;  // with the port open; ends the process
    int status;                  // its wait status
  } cases[] = {
      {"exit", [] { exit(kAllWell); }, 0},
      {"the stop signal's end",
       [] {
         OsInstallStopHandlers();
         raise(SIGTERM);
         FinishProcess(kAllWell);
       },
       SIGTERM},
      {"the second signal",
       [] {
         OsInstallStopHandlers();
         raise(SIGINT);
         raise(SIGINT);
       },
       (128 + SIGINT) << 8},
  };
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slavePath = ptsname(master);
  const int watcher = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(watcher, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    const int status = RunChild([&slavePath, &c] {
      if (!ComOpen(0, slavePath.c_str())) return kNoStop;
      c.body();
      return kDidNotEnd;
    });
    EXPECT_EQ(status, c.status);
    int exclusive = -1;
    ASSERT_EQ(ioctl(watcher, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "the port was left exclusive";
  }
  close(watcher);
  close(master);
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
