// Round trip of RUX_GetStatus (frame FF 00 04 00 out, 4 bytes back, purges)
// against an access point on PORT: prints the median and 99th percentile in
// milliseconds beside the bound the serial channel allows.
//
//   bench_getstatus PORT [COUNT]     (COUNT default 1000)
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/rux.h"
#include "platform/os.h"
#include "platform/portable/startup.h"

namespace {

// Write of 4 bytes, the 1 ms pause, read of 4 bytes: each wait 20 ms a byte + 60 ms.
constexpr int kFrameBytes = 4;
constexpr int kReplyBytes = 4;
constexpr int kPauseMs = 1;
constexpr int kBoundMs = (kFrameBytes * 20 + 60) + kPauseMs + (kReplyBytes * 20 + 60);

double Percentile(const std::vector<double>& sorted, double fraction) {
  // Nearest rank.
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  if (rank == 0) rank = 1;
  return sorted[rank - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_getstatus PORT [COUNT]\n");
    return 2;
  }
  long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
  if (count < 1 || count > 1000000) {
    std::fprintf(stderr, "COUNT must be 1 to 1000000\n");
    return 2;
  }
  InitProcess();
  OsSetTimingPriority(true);  // measured as the timed exchanges run
  if (!RUX_OpenCOM(argv[1], 115200, 30, false, false)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> times;
  times.reserve(static_cast<size_t>(count));
  long failures = 0;
  for (long i = 0; i < count; ++i) {
    uint16_t status = 0;
    QueryPerformanceCounter(&before);
    bool ok = RUX_GetStatus(status);
    QueryPerformanceCounter(&after);
    if (!ok) ++failures;
    times.push_back(static_cast<double>(after.QuadPart - before.QuadPart) * 1000.0 /
                    static_cast<double>(frequency.QuadPart));
  }
  RUX_CloseCOM();
  std::sort(times.begin(), times.end());
  std::printf("RUX_GetStatus round trips: %ld, failed: %ld\n", count, failures);
  std::printf("timer period: %u ms\n", static_cast<unsigned>(TimerPeriodMs));
  std::printf("median: %.3f ms\n", Percentile(times, 0.5));
  std::printf("99th percentile: %.3f ms\n", Percentile(times, 0.99));
  std::printf("min: %.3f ms, max: %.3f ms\n", times.front(), times.back());
  std::printf("bound: %d ms = write (%d x 20 + 60) + pause %d + read (%d x 20 + 60)\n", kBoundMs,
              kFrameBytes, kPauseMs, kReplyBytes);
  return failures == 0 ? 0 : 1;
}
