// Round trip of RUX_GetStatus (frame FF 00 04 00 out, 4 bytes back, purges)
// through the native serial channel against an access point on PATH: the
// median and 99th percentile in milliseconds beside the channel's bound.
//
//   bench_getstatus_native PATH [COUNT]     (COUNT default 1000)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/rux.h"
#include "platform/os.h"
#include "platform/portable/startup.h"

namespace {

// Write of 4 bytes, the 1 ms pause, read of 4 bytes: each wait 20 ms a byte + 60 ms.
constexpr int kBoundMs = (4 * 20 + 60) + 1 + (4 * 20 + 60);

double Percentile(const std::vector<double>& sorted, double fraction) {
  size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[rank == 0 ? 0 : rank - 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_getstatus_native PATH [COUNT]\n");
    return 2;
  }
  const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1000;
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
  std::vector<double> times;
  times.reserve(static_cast<size_t>(count));
  long failures = 0;
  for (long i = 0; i < count; ++i) {
    uint16_t status = 0;
    const auto before = std::chrono::steady_clock::now();
    const bool ok = RUX_GetStatus(status);
    const auto after = std::chrono::steady_clock::now();
    if (!ok) ++failures;
    times.push_back(std::chrono::duration<double, std::milli>(after - before).count());
  }
  RUX_CloseCOM();
  std::sort(times.begin(), times.end());
  std::printf("RUX_GetStatus round trips: %ld, failed: %ld\n", count, failures);
  std::printf("median: %.3f ms\n", Percentile(times, 0.5));
  std::printf("99th percentile: %.3f ms\n", Percentile(times, 0.99));
  std::printf("min: %.3f ms, max: %.3f ms\n", times.front(), times.back());
  std::printf("bound: %d ms\n", kBoundMs);
  return failures == 0 ? 0 : 1;
}
