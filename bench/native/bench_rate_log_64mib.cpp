// Reading a rate log at its size limit (64 MiB): the time and the peak memory
// of (1) reading and parsing the file, and (2) the whole update a log= run
// does after its reading (read, parse, fit, append, plot). Each step runs in
// a child process of its own, so that its peak resident size is its own.
//
// Usage: bench_rate_log_64mib [FOLDER]   (default: the current folder)
// Prints the figures; never fails on them.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "rate/rate_log.h"
#include "rate/rate_log_file.h"

namespace {

constexpr uint64_t kUnitsPerSecond = 10000000;
constexpr uint64_t kStart = 13414000000ull * kUnitsPerSecond;  // late 2026, in file time
constexpr uint64_t kReadingEverySeconds = 3600;

// A log of hourly readings with a mark every 1000, just under the limit.
bool WriteLog(const std::string& path, uint64_t& lastTime, long& bytes, long& records) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  std::string text;
  bytes = 0;
  records = 0;
  uint64_t time = kStart;
  const long limit = kMaxRateLogBytes - 4096;  // room for the update's own line
  for (;;) {
    const RateRecord record =
        records % 1000 == 999
            ? MakeRateMark(RateRecordKind::kClockSet, time, "set to the PC's local time")
            : MakeRateReading(time, static_cast<int64_t>(records % 997) * 1000 - 500000, 1.5,
                              180000, 22, "extended");
    const std::string line = FormatRateRecord(record);
    if (bytes + static_cast<long>(line.size()) > limit) break;
    if (fwrite(line.data(), 1, line.size(), f) != line.size()) {
      fclose(f);
      return false;
    }
    bytes += static_cast<long>(line.size());
    ++records;
    lastTime = time;
    time += kReadingEverySeconds * kUnitsPerSecond;
  }
  return fclose(f) == 0;
}

long PeakKiB() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

// Runs `step` in a child; prints its time and peak resident size.
void Measure(const char* name, const std::function<bool()>& step) {
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = step();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%-44s %s  %7.2f s  peak %7.1f MiB (%.1f MiB at start)\n", name, ok ? "ok    " : "FAILED",
           seconds, PeakKiB() / 1024.0, before / 1024.0);
    fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const std::string path = folder + "/bench-rate-64mib.csv";
  uint64_t lastTime = 0;
  long bytes = 0;
  long records = 0;
  if (!WriteLog(path, lastTime, bytes, records)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  printf("log: %.1f MiB, %ld records\n", bytes / 1048576.0, records);

  Measure("read and parse", [&path] {
    std::string text, error;
    if (!ReadRateLogFile(path, text, error)) return false;
    const RateLog log = ParseRateLog(text);
    return !log.records.empty();
  });
  Measure("update (read, parse, fit, append, plot)", [&path, lastTime] {
    const RateRecord reading = MakeRateReading(lastTime + kReadingEverySeconds * kUnitsPerSecond,
                                               -400000, 1.5, 180000, 22, "extended");
    const RateLogUpdate update = UpdateRateLog(path, reading);
    return update.appended && update.plotWritten;
  });
  unlink(path.c_str());
  unlink((path + ".svg").c_str());
  return 0;
}
