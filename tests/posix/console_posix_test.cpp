// The POSIX console: the bell on a terminal only, and lines of standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/os.h"

namespace {

// Standard error pointed at the far end of a pseudo-terminal: what the
// terminal received.
std::string BeepOnTerminal() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "no pty";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  struct termios raw;
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  const int saved = dup(STDERR_FILENO);
  dup2(slave, STDERR_FILENO);
  OsBeep(2000, 100);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(slave);
  char got[8] = {};
  const ssize_t length = read(master, got, sizeof got);
  close(master);
  return std::string(got, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(PosixConsoleTest, BeepRingsTheTerminalBell) { EXPECT_EQ(BeepOnTerminal(), "\a"); }

TEST(PosixConsoleTest, BeepWritesNothingWhenStandardErrorIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int saved = dup(STDERR_FILENO);
  dup2(pipeEnds[1], STDERR_FILENO);
  OsBeep(1000, 100);
  OsWriteStderr("x", 1);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(pipeEnds[1]);
  char got[8] = {};
  EXPECT_EQ(read(pipeEnds[0], got, sizeof got), 1);
  EXPECT_EQ(got[0], 'x');
  close(pipeEnds[0]);
}

// Lines read from a pipe on standard input, in a child so that this process's
// standard input stays as it is.
TEST(PosixConsoleTest, StdinLinesLoseTheirEndsAndAreCutToTheBuffer) {
  int input[2], output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const std::string text = "first\r\nsecond line, too long\n\nlast";
  ASSERT_EQ(write(input[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(input[1]);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    std::string lines;
    char buffer[8];
    while (OsReadStdinLine(buffer, sizeof buffer)) lines += std::string(buffer) + "|";
    _exit(write(output[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size()) ? 0
                                                                                             : 1);
  }
  close(input[0]);
  close(output[1]);
  char got[128] = {};
  const ssize_t length = read(output[0], got, sizeof got - 1);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(std::string(got, length > 0 ? static_cast<size_t>(length) : 0), "first|second ||last|");
}

}  // namespace
