// Where the accuracy reader's error comes from: one pass of 22 time samples
// (the reader's own TakeTimeSamples) against an access point on PORT, then,
// for each counted sample, its difference in 100 ns units beside the line the
// reader prints for it. The exact mean minus the true offset is what the
// timing of the exchanges (the stamps around them) costs; the printed average
// minus the exact mean is what rounding to whole milliseconds costs.
//
//   bench_get_timing PORT       e.g. \\.\COM5
//
// Prints "sample <i> <round trip ms> <exact ms> <printed ms>" per sample and
// "mean <round trip> <exact> <printed average>" (standard output), after the
// reader's own "diff" and "UTC time" lines. Exit status 0, or 1 when the
// watch did not answer.
#include <cstdio>
#include <cstring>

#include "link/rux.h"
#include "link/sync.h"
#include "platform/os.h"
#include "platform/portable/startup.h"
#include "sync/requests.h"
#include "sync/time_samples.h"
#include "tools/clock_report.h"
#include "zones/clock.h"

namespace {

constexpr double kUnitsPerMs = 10000.0;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_get_timing PORT\n");
    return 2;
  }
  InitProcess();
  OsSetTimingPriority(true);  // measured as the timed exchanges run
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
  const bool identified =
      SyncExchange(bufferStatus, request, reply, 4, kTagExtra3) && bufferStatus == 1;
  const bool sampled =
      identified && TakeTimeSamples(22, SubSecondPosition(reply[kFirmwareKindPos]), bufferStatus);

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
  double sumRoundTrip = 0, sumExact = 0;
  for (int32_t i = 2; i < table.count; ++i) {
    const TimeSample& sample = table.records[i];
    const SampleDifference& difference = estimate.samples[i];
    if (!difference.usable) continue;
    const double roundTrip =
        static_cast<double>(FileTimeDiff(sample.receiveTime, sample.sendTime)) / kUnitsPerMs;
    const double exact = static_cast<double>(difference.diffUnits) / kUnitsPerMs;
    std::printf("sample %d %.4f %.4f %lld\n", i, roundTrip, exact,
                static_cast<long long>(UnitsToNearestMs(difference.diffUnits)));
    sumRoundTrip += roundTrip;
    sumExact += exact;
  }
  const double used = static_cast<double>(stats.used);
  std::printf("mean %.4f %.4f %lld\n", sumRoundTrip / used, sumExact / used,
              static_cast<long long>(stats.averageMs));
  return 0;
}
