// Win32 side of what the shared console streams (platform/stdio/console.cpp)
// ask of each side: a byte of standard input from the C runtime's stream, and
// what a failed write means here.
#include <cstdio>

#include "platform/os.h"
#include "platform/portable/stop.h"
#include "platform/stdio/console_side.h"

namespace {
constexpr int kStopHandlerWaits = 20;  // of 10 ms
}  // namespace

StdinByte ReadStdinByte(char* byte) {
  if (StopRequested()) return StdinByte::kStopped;
  const int c = fgetc(stdin);
  if (c == EOF && ferror(stdin)) {
    // A read that failed rather than ended: Ctrl-C aborts a console read
    // before its handler (on a thread of its own) has asked for the stop.
    // Give the handler a moment; OsSleep ends at the request.
    for (int wait = 0; wait < kStopHandlerWaits && !StopRequested(); ++wait) OsSleep(10);
  }
  if (StopRequested()) {
    clearerr(stdin);
    return StdinByte::kStopped;
  }
  if (c == EOF) return StdinByte::kEnd;
  *byte = static_cast<char>(c);
  return StdinByte::kByte;
}

// Windows has no signal for a reader that has gone: the run goes on, and
// what it writes to that stream is lost.
void OnConsoleWriteFailed(int) {}
