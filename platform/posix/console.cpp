// POSIX side of the seam: the audible cue, and what the shared console
// streams (platform/stdio/console.cpp) ask of this side: a byte of standard
// input waited for with the stop in view, and a closed pipe on output.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/os.h"
#include "platform/portable/stop.h"
#include "platform/posix/stop_wake.h"
#include "platform/stdio/console_side.h"

void OsBeep(uint32_t frequency, uint32_t durationMs) {
  // A terminal has one sound, and the bell does not hold the caller up;
  // a redirected standard error gets no stray control byte.
  (void)frequency;
  (void)durationMs;
  if (isatty(STDERR_FILENO)) OsWriteStderr("\a", 1);
}

// Standard input is read a byte at a time, without the C library's buffer,
// after a poll that also watches the stop's wake-up pipe: a stop requested
// between the look at the request and the wait still ends the wait, as does
// a signal that another thread took. The wait for an answer has no bound of
// its own: the user is being asked.
StdinByte ReadStdinByte(char* byte) {
  for (;;) {
    if (StopRequested()) return StdinByte::kStopped;
    pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {StopWakeDescriptor(), POLLIN, 0}};
    const int ready = poll(waits, 2, -1);  // a descriptor of -1 is left out
    if (StopRequested()) return StdinByte::kStopped;
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return StdinByte::kEnd;
    }
    if (waits[1].revents != 0) {
      // A wake-up without a stop (a request the tests forgot): emptied, or
      // the poll would return at once from now on.
      char drained[64];
      while (read(waits[1].fd, drained, sizeof drained) > 0) {
      }
    }
    if (waits[0].revents == 0) continue;
    const ssize_t got = read(STDIN_FILENO, byte, 1);
    if (got == 1) return StdinByte::kByte;
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return StdinByte::kEnd;
  }
}

// With SIGPIPE handled, its handler has asked for the stop already; where the
// caller set it to be ignored, the write's EPIPE is the only sign of a reader
// that has gone, and the run stops as on the signal (the program's end then
// gives its status without raising it: platform/posix/startup.cpp).
void OnConsoleWriteFailed(int error) {
  if (error == EPIPE) RequestStop(StopCause::kSignal, SIGPIPE);
}
