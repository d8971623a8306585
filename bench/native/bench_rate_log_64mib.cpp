// Reading a rate log at its size limit (64 MiB): the time and the peak memory
// of (1) reading and parsing the file, and (2) the whole update a log= run
// does after its reading (read, parse, fit, append, plot). Each step runs in
// a process of its own, so that its peak resident size is its own.
//
// Usage: bench_rate_log_64mib [FOLDER]   (default: the current folder)
// Prints the figures; never fails on them.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cinttypes>
#include <chrono>
#include <cstdio>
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
  const std::string header = std::string(kRateLogHeader) + "\n";
  if (fwrite(header.data(), 1, header.size(), f) != header.size()) {
    fclose(f);
    return false;
  }
  bytes = static_cast<long>(header.size());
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

// One step in a process of its own (this program run again with the step's
// name), so that its peak resident size is its own; prints its figures.
void Measure(const char* self, const char* step, const std::string& path) {
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    execl(self, self, "--step", step, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

int RunStep(const std::string& step, const std::string& path) {
  const long before = PeakKiB();
  const auto start = std::chrono::steady_clock::now();
  std::string outcome = "ok";
  if (step == "read") {
    std::string text, error;
    if (!ReadRateLogFile(path, text, error))
      outcome = error;
    else if (ParseRateLog(text).records.empty())
      outcome = "no records";
  } else {
    // A reading an hour after the log's last line (its time is in the file name's twin).
    std::string text, error;
    uint64_t last = 0;
    FILE* f = fopen((path + ".last").c_str(), "r");
    if (!f || fscanf(f, "%" SCNu64, &last) != 1) outcome = "no last time";
    if (f) fclose(f);
    RateLogUpdate update;
    std::string why;
    const bool appended =
        UpdateRateLog(path,
                      MakeRateReading(last + kReadingEverySeconds * kUnitsPerSecond, -400000, 1.5,
                                      180000, 22, "extended"),
                      update, why);
    if (!appended || !update.plotWritten) {
      outcome = why;
    } else {
      struct stat plot;
      if (stat(update.plotPath.c_str(), &plot) == 0)
        printf("plot: %.1f MiB\n", static_cast<double>(plot.st_size) / 1048576.0);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-8s %7.2f s  peak resident %7.1f MiB (%.1f MiB before)  %s\n", step.c_str(), seconds,
         PeakKiB() / 1024.0, before / 1024.0, outcome.c_str());
  return outcome == "ok" ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--step") return RunStep(argv[2], argv[3]);
  const std::string folder = argc > 1 ? argv[1] : ".";
  const std::string path = folder + "/bench-rate-64mib.csv";
  uint64_t lastTime = 0;
  long bytes = 0;
  long records = 0;
  if (!WriteLog(path, lastTime, bytes, records)) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  FILE* last = fopen((path + ".last").c_str(), "w");
  if (!last) return 1;
  fprintf(last, "%" PRIu64 "\n", lastTime);
  fclose(last);
  printf("log: %.1f MiB, %ld records\n", bytes / 1048576.0, records);
  printf(
      "read:   read and parse the file\nupdate: what log= does after a reading (read, parse, "
      "fit, append, plot)\n");
  Measure(argv[0], "read", path);
  Measure(argv[0], "update", path);
  unlink(path.c_str());
  unlink((path + ".last").c_str());
  unlink((path + ".svg").c_str());
  return 0;
}
