// POSIX side of the seam: the audible cue (the console streams are in platform/stdio/console.cpp).
#include <unistd.h>

#include <cstdio>

#include "platform/os.h"

void OsBeep(uint32_t frequency, uint32_t durationMs) {
  // A terminal has one sound, and the bell does not hold the caller up;
  // a redirected standard error gets no stray control byte.
  (void)frequency;
  (void)durationMs;
  if (isatty(STDERR_FILENO)) OsWriteStderr("\a", 1);
}
