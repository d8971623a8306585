#include "platform/portable/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os.h"
#include "platform/portable/startup.h"

namespace {

enum Streams { kStdout = 1, kStderr = 2, kStderrOwnLine = 4 };

// Whether the text written to standard error so far leaves a line open: its
// last character was not a line end (a cue's digits, dots or "\r").
bool g_stderrLineOpen = false;

void WriteStderr(const char* text, size_t length) {
  if (length == 0) return;
  OsWriteStderr(text, length);
  g_stderrLineOpen = text[length - 1] != '\n';
}

void Emit(int streams, const char* format, va_list args) {
  char text[1024];
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(text, sizeof text, format, args);
  const char* message = text;
  std::string longer;
  if (length >= static_cast<int>(sizeof text)) {
    // A message with a long path in it: format it again in full.
    longer.resize(static_cast<size_t>(length) + 1);
    vsnprintf(&longer[0], longer.size(), format, again);
    message = longer.c_str();
  }
  va_end(again);
  if (length < 0) return;
  if (streams & kStdout) OsWriteStdout(message, static_cast<size_t>(length));
  if ((streams & kStderrOwnLine) && g_stderrLineOpen) WriteStderr("\n", 1);
  if (streams & (kStderr | kStderrOwnLine)) WriteStderr(message, static_cast<size_t>(length));
}

}  // namespace

#define ORV_EMIT(streams)        \
  do {                           \
    va_list args;                \
    va_start(args, format);      \
    Emit(streams, format, args); \
    va_end(args);                \
  } while (0)

void PrintBanner(const char* format, ...) {
  ORV_EMIT(OutputRedirected ? kStdout | kStderr : kStdout);
}
void PrintFailure(const char* format, ...) { ORV_EMIT(kStdout | kStderr); }
void PrintCue(const char* format, ...) { ORV_EMIT(kStderr); }
void PrintResult(const char* format, ...) { ORV_EMIT(kStdout); }
void PrintRefusal(const char* format, ...) { ORV_EMIT(kStderr); }
void PrintNote(const char* format, ...) { ORV_EMIT(kStderrOwnLine); }

#ifndef ORV_BUILD_DATE
#error "ORV_BUILD_DATE comes from the release's date (cmake/build_date.cmake)"
#endif
// The release's date, not the day of the build.
const char* BuildDate() { return ORV_BUILD_DATE; }
