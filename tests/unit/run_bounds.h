// The bounds of virtual time a run's waits allow, shared by the fault matrix
// and the fault campaign so that both judge a run by the same figures.
#pragma once

#include <cstdint>

namespace run_bounds {

// A sync command whose access point does not answer costs its read's wait,
// 20 ms per byte + 40 ms (22 bytes: 480 ms) in the fakes, and as long again
// for the grace in which a late reply is discarded; a bound of 1000 ms per
// command covers every command of a run.
constexpr uint64_t kWorstCommandMs = 1000;
// One poll: its sleep and its query.
constexpr uint64_t PollMs(uint64_t intervalMs) { return intervalMs + kWorstCommandMs; }
// The frame's fixed pauses (1500 + 1500 + the cue's 2500 at most + 1000) and
// its own commands (reset, link start, flush, 0x07, link stop, reset).
constexpr uint64_t kFrameMs = 6500 + 6 * kWorstCommandMs;
// SyncExchange: per attempt the send, 150 polls of 10 ms and the read.
constexpr uint64_t ExchangeMs(uint64_t attempts) {
  return attempts * (2 * kWorstCommandMs + 150 * PollMs(10));
}
// One time sample: the send, 1500 polls of 1 ms, the read; repeated at most
// 101 times in a row for 0x55 replies, which come back within a few polls
// (the doubles answer within 4 ms), so the bound counts one full wait per
// sample plus 101 short ones. A pass takes each of its samples again at most
// once when they stray from the series (tools/clock_measurement.h): twice
// the samples.
constexpr uint64_t SamplesMs(uint64_t samples) {
  return 2 * samples *
         (2 * kWorstCommandMs + 1500 * PollMs(1) + 101 * (2 * kWorstCommandMs + 5 * PollMs(1)));
}

}  // namespace run_bounds
