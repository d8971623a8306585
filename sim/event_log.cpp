// Every line is written whole and flushed at once, so a test that reads the log while the
// simulator runs sees whole events.
#include "event_log.h"

#include <cstdarg>
#include <cstdio>

#include "scheduler.h"
#include "text_util.h"

namespace {

// Null means logging is off (empty path, or closed), and every writer returns at once.
FILE* g_log = nullptr;
bool g_withTime = false;
int64_t g_startNs = 0;

void WritePrefix() {
  if (!g_withTime) return;
  int64_t elapsed = MonotonicNowNs() - g_startNs;
  // Elapsed 3,250,000,000 ns prints as "[00003.250000] ".
  std::fprintf(g_log, "[%05lld.%06lld] ", static_cast<long long>(elapsed / 1000000000),
               static_cast<long long>((elapsed % 1000000000) / 1000));
}

}  // namespace

bool LogOpen(const std::string& path, bool withTime, int64_t startNs, std::string& why) {
  g_withTime = withTime;
  g_startNs = startNs;
  // An empty path succeeds with nothing opened.
  if (path.empty()) return true;
  // Standard output is never closed by LogClose, which only closes a file it opened.
  g_log = path == "-" ? stdout : std::fopen(path.c_str(), "w");
  if (g_log == nullptr) why = "cannot write the log " + path;
  return g_log != nullptr;
}

void LogClose() {
  if (g_log && g_log != stdout) std::fclose(g_log);
  g_log = nullptr;
}

void LogLine(const char* format, ...) {
  if (!g_log) return;
  WritePrefix();
  va_list args;
  va_start(args, format);
  std::vfprintf(g_log, format, args);
  va_end(args);
  std::fputc('\n', g_log);
  std::fflush(g_log);
}

void LogBytes(const char* tag, const uint8_t* bytes, size_t count) {
  if (!g_log) return;
  // Returning early skips building the hex text when nothing would be written.
  LogLine("%s %s", tag, HexBytes(bytes, count).c_str());
}
