// POSIX side of the seam: the console streams and the audible cue.
#include <unistd.h>

#include <cstdio>

#include "platform/os.h"

void OsWriteStdout(const char* text, size_t length) {
  fwrite(text, 1, length, stdout);
  fflush(stdout);
}

void OsWriteStderr(const char* text, size_t length) {
  fwrite(text, 1, length, stderr);
  fflush(stderr);
}

bool OsReadStdinLine(char* buffer, size_t capacity) {
  if (capacity == 0) return false;
  size_t kept = 0;
  bool any = false;
  for (;;) {
    int c = fgetc(stdin);
    if (c == EOF) break;
    any = true;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (kept + 1 < capacity) buffer[kept++] = static_cast<char>(c);
  }
  buffer[kept] = '\0';
  return any;
}

void OsBeep(uint32_t frequency, uint32_t durationMs) {
  // A terminal has one sound, and the bell does not hold the caller up;
  // a redirected standard error gets no stray control byte.
  (void)frequency;
  (void)durationMs;
  if (isatty(STDERR_FILENO)) OsWriteStderr("\a", 1);
}
