// Where the accuracy reader's error comes from: one pass of 22 time samples
// (the reader's own TakeTimeSamples) against an access point on PORT, then,
// for each counted sample, the difference the reader reports beside the same
// difference computed without rounding (the midpoint and the watch's
// sub-second count kept to 100 ns). Their gap is what the integer arithmetic
// costs; the exact difference minus the true offset is what the timing of the
// exchange (polling, serial round trips) costs.
//
//   bench_get_timing PORT       e.g. \\.\COM5
//
// Prints "sample <i> <round trip ms> <exact ms> <reported ms>" per sample and
// "mean <round trip> <exact> <reported>" (standard output), after the
// reader's own "diff" and "UTC time" lines. Exit status 0, or 1 when the
// watch did not answer.
#include <cstdio>
#include <cstring>

#include "link/rux.h"
#include "link/sync.h"
#include "platform/os.h"
#include "platform/startup.h"
#include "sync/requests.h"
#include "sync/time_samples.h"
#include "tools/clock_report.h"
#include "zones/clock.h"

namespace {

constexpr double kUnitsPerMs = 10000.0;
constexpr double kHourMs = 3600000.0;

// Watch minus PC local time at the exact midpoint, in ms, folded into the hour
// as the reader folds it.
double ExactDifferenceMs(const TimeSample& sample) {
  const double midpoint = static_cast<double>(sample.sendTime) +
                          static_cast<double>(FileTimeDiff(sample.receiveTime, sample.sendTime)) / 2;
  const uint64_t whole = static_cast<uint64_t>(midpoint);
  OsSystemTime local{};
  OsFileTimeToLocalSystemTime(whole, &local);
  uint64_t pcLocal = 0;
  OsSystemTimeToFileTime(&local, &pcLocal);  // whole milliseconds
  const double pcExact = static_cast<double>(pcLocal) + (midpoint - static_cast<double>(whole - whole % 10000));
  local.wMinute = sample.minute;
  local.wSecond = sample.second;
  local.wMilliseconds = 0;
  uint64_t watchSecond = 0;
  OsSystemTimeToFileTime(&local, &watchSecond);
  const double subSecond = static_cast<double>(sample.subSecond & 0x7FFF);
  const double watchExact = static_cast<double>(watchSecond) + subSecond * 1e7 / 32768.0;
  double d = (watchExact - pcExact) / kUnitsPerMs;
  if (d > kHourMs / 2) d -= kHourMs;
  if (d <= -kHourMs / 2) d += kHourMs;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_get_timing PORT\n");
    return 2;
  }
  InitProcess();
  if (!RUX_OpenCOM(argv[1], 115200, 30, false, false)) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  RUX_Reset();
  OsSleep(100);
  RUX_SPL_Start();
  OsSleep(100);

  uint8_t reply[kSyncPacketSize] = {};
  RUX_SYNC_ReadBuffer(reply);
  uint16_t bufferStatus = 1;
  uint8_t request[kSyncPacketSize];
  BuildSimpleRequest(kRequestGetExtra3, request);
  const bool identified = SyncExchange(bufferStatus, request, reply, 4, kTagExtra3) &&
                          bufferStatus == 1;
  const bool sampled =
      identified &&
      TakeTimeSamples(22, SubSecondPosition(reply[kFirmwareKindPos]), bufferStatus);

  BuildSimpleRequest(kRequestEndSync, request);
  RUX_SYNC_SendPacket(request);
  RUX_SPL_Stop();
  RUX_Reset();
  RUX_CloseCOM();
  std::fprintf(stderr, "\n");
  if (!sampled) {
    std::fprintf(stderr, "the watch did not answer\n");
    return 1;
  }

  const TimeSampleTable& table = TimeSamples();
  const ClockEstimate estimate = EstimateClock(table);
  const ClockStatistics stats = PrintClockEstimate(estimate);
  if (!stats.ok) return 1;
  double sumRoundTrip = 0, sumExact = 0, sumReported = 0;
  for (int32_t i = 2; i < table.count; ++i) {
    const TimeSample& sample = table.records[i];
    const int64_t reported = estimate.samples[i].diffMs;
    const double roundTrip =
        static_cast<double>(FileTimeDiff(sample.receiveTime, sample.sendTime)) / kUnitsPerMs;
    const double exact = ExactDifferenceMs(sample);
    std::printf("sample %d %.4f %.4f %lld\n", i, roundTrip, exact,
                static_cast<long long>(reported));
    sumRoundTrip += roundTrip;
    sumExact += exact;
    sumReported += static_cast<double>(reported);
  }
  const double used = static_cast<double>(stats.used);
  std::printf("mean %.4f %.4f %.4f\n", sumRoundTrip / used, sumExact / used, sumReported / used);
  return 0;
}
