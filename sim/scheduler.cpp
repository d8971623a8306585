// Timers in one map ordered by deadline, run from the main loop only. The map is bounded
// (kMaxTimers): a flood of requests cannot grow it without end; the callers say what a refused
// timer means.
#include "scheduler.h"

#include <cmath>
#include <ctime>
#include <map>
#include <utility>

namespace {

constexpr size_t kMaxTimers = 8192;

// Keyed by deadline and then by the order of scheduling.
std::map<std::pair<int64_t, uint64_t>, std::function<void()>> g_timers;
uint64_t g_nextSequence = 0;

int64_t ReadClock(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

int64_t MonotonicNowNs() { return ReadClock(CLOCK_MONOTONIC); }

int64_t RealtimeNowNs() { return ReadClock(CLOCK_REALTIME); }

int64_t MsToNs(double ms) { return static_cast<int64_t>(std::llround(ms * 1e6)); }

bool ScheduleAt(int64_t whenNs, std::function<void()> action) {
  if (g_timers.size() >= kMaxTimers) return false;
  g_timers.emplace(std::make_pair(whenNs, g_nextSequence++), std::move(action));
  return true;
}

int64_t NextTimerDeadline() {
  return g_timers.empty() ? kNoDeadline : g_timers.begin()->first.first;
}

void RunDueTimers(int64_t nowNs) {
  while (!g_timers.empty() && g_timers.begin()->first.first <= nowNs) {
    std::function<void()> action = std::move(g_timers.begin()->second);
    g_timers.erase(g_timers.begin());
    action();
  }
}
