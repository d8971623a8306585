// The console streams through the C library, the same on Windows and POSIX:
// linked into both real sides of the seam (not into the portable core, whose
// tests link the test double instead).
#include <cerrno>
#include <cstdio>

#include "platform/os.h"
#include "platform/stdio/console_side.h"

namespace {

void WriteStream(FILE* stream, const char* text, size_t length) {
  errno = 0;
  const bool whole = fwrite(text, 1, length, stream) == length;
  if (fflush(stream) != 0 || !whole) OnConsoleWriteFailed(errno);
}

}  // namespace

void OsWriteStdout(const char* text, size_t length) { WriteStream(stdout, text, length); }

void OsWriteStderr(const char* text, size_t length) { WriteStream(stderr, text, length); }

bool OsReadStdinLine(char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  buffer[0] = '\0';
  size_t kept = 0;
  bool any = false;
  for (;;) {
    char c = 0;
    const StdinByte got = ReadStdinByte(&c);
    if (got == StdinByte::kStopped) {
      // No answer was given.
      buffer[0] = '\0';
      return false;
    }
    if (got == StdinByte::kEnd) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (kept + 1 < capacity) buffer[kept++] = c;
  }
  buffer[kept] = '\0';
  return any;
}
