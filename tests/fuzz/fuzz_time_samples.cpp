// Time samples: one sampling pass (request 0x02, the buffer status polls, the
// "no sample" repeats) against a watch whose time replies come from the input,
// on a PC clock and zone the input sets, then the statistics over the table.
#include <cmath>

#include "fakes/fake_os.h"
#include "fuzz/support.h"
#include "link/rux.h"
#include "sync/time_samples.h"
#include "tools/clock_report.h"
#include "zones/clock.h"

namespace {

constexpr int64_t kHalfHourMs = 1800000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  FakeAp().keepLog = false;  // thousands of polls an input, and no look at them
  const int32_t samples = input.ConsumeIntegralInRange(-1, 24);
  const int32_t subSecondPos =
      input.ConsumeBool() ? input.ConsumeIntegralInRange(-2, 20) : (input.ConsumeBool() ? 14 : 8);
  // Any instant a PC clock can show, and any zone up to a day from UTC.
  FakeOs().now = input.ConsumeIntegralInRange<uint64_t>(0, 0x7FFFFFFFFFFFFFFFull);
  FakeOs().localBiasMinutes = input.ConsumeIntegralInRange(-1440, 1440);
  FakeOs().readAdvance = input.ConsumeIntegralInRange<uint64_t>(0, 50000);
  // Mostly a quick watch; now and then one slower than the polls wait.
  FakeAp().watchReplyDelayMs = input.ConsumeIntegralInRange(0, 7) != 0
                                   ? input.ConsumeIntegralInRange<uint32_t>(0, 20)
                                   : input.ConsumeIntegralInRange<uint32_t>(0, 1600);
  FakeAp().watch = [&input](const FakeBytes& request) {
    std::vector<FakeBytes> replies;
    if (input.ConsumeIntegralInRange(0, 15) != 0) replies.push_back(FuzzWatchPacket(input));
    return replies;
  };
  char path[] = "\\\\.\\COM5";
  RUX_OpenCOM(path, 115200, 30, false, false);

  uint16_t bufferStatus = 0;
  const bool complete = TakeTimeSamples(samples, subSecondPos, bufferStatus);
  const TimeSampleTable& table = TimeSamples();
  FUZZ_CHECK(table.count >= 0 && table.count <= kSampleTableCapacity);
  if (complete) FUZZ_CHECK(table.count == (samples < 0 ? 0 : samples > 22 ? 22 : samples));

  const ClockStatistics stats = PrintClockEstimate(EstimateClock(table));
  if (stats.ok) {
    FUZZ_CHECK(stats.used >= 1 && stats.used <= table.count - 2);
    // Every difference is folded into the hour around the PC's time.
    FUZZ_CHECK(stats.averageMs > -kHalfHourMs && stats.averageMs <= kHalfHourMs);
    FUZZ_CHECK(std::isfinite(stats.stdDevMs) && stats.stdDevMs >= 0 &&
               stats.stdDevMs <= 2 * kHalfHourMs);
    FUZZ_CHECK(stats.averageDelayMs >= 0);
  }
  RUX_CloseCOM();
  return 0;
}
