/*
 * Formats each message into a 1024-byte buffer and writes it to standard output, standard error or
 * both, depending on the kind of message.
 */
#include "tools/output.h"

#include <cstdarg>
#include <cstdio>

#include "platform/os.h"
#include "tools/startup.h"

namespace {

enum Streams { kStdout = 1, kStderr = 2 };

void Emit(int streams, const char* format, va_list args) {
  char text[1024];
  int length = vsnprintf(text, sizeof text, format, args);
  if (length < 0) return;
  // vsnprintf returns the untruncated length, so a 1500-character message writes only the 1023
  // bytes the buffer holds.
  size_t size = static_cast<size_t>(length) < sizeof text ? static_cast<size_t>(length)
                                                          : sizeof text - 1;
  if (streams & kStdout) OsWriteStdout(text, size);
  if (streams & kStderr) OsWriteStderr(text, size);
}

}  // namespace

#define ORV_EMIT(streams)         \
  do {                            \
    va_list args;                 \
    va_start(args, format);       \
    Emit(streams, format, args);  \
    va_end(args);                 \
  } while (0)

// While OutputRedirected is set, banners also go to standard error.
void PrintBanner(const char* format, ...) { ORV_EMIT(OutputRedirected ? kStdout | kStderr : kStdout); }
void PrintFailure(const char* format, ...) { ORV_EMIT(kStdout | kStderr); }
void PrintCue(const char* format, ...) { ORV_EMIT(kStderr); }
void PrintResult(const char* format, ...) { ORV_EMIT(kStdout); }
void PrintRefusal(const char* format, ...) { ORV_EMIT(kStderr); }

// The date this file was compiled.
const char* BuildDate() { return __DATE__; }
