// The console streams through the C library, the same on Windows and POSIX:
// linked into both real sides of the seam (not into the portable core, whose
// tests link the test double instead).
#include <cstdio>

#include "platform/os.h"
#include "platform/portable/stop.h"

void OsWriteStdout(const char* text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

void OsWriteStderr(const char* text, size_t length) {
  fwrite(text, 1, length, stderr);
  fflush(stderr);
}

namespace {
constexpr int kStopHandlerWaits = 20;  // of 10 ms
}  // namespace

bool OsReadStdinLine(char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  buffer[0] = '\0';
  if (StopRequested()) return false;
  size_t kept = 0;
  bool any = false;
  for (;;) {
    int c = fgetc(stdin);
    if (c == EOF && ferror(stdin)) {
      // A read that failed rather than ended: on Windows, Ctrl-C aborts a
      // console read before its handler (on a thread of its own) has asked
      // for the stop. Give the handler a moment; OsSleep ends at the request.
      for (int wait = 0; wait < kStopHandlerWaits && !StopRequested(); ++wait) OsSleep(10);
    }
    if (StopRequested()) {
      // A signal interrupted the read (no SA_RESTART): no answer was given.
      clearerr(stdin);
      buffer[0] = '\0';
      return false;
    }
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (kept + 1 < capacity) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
  return any;
}
