// Host clocks and the simulator's timers (one thread; actions run from the main loop).
#pragma once

#include <cstdint>
#include <functional>

constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNoDeadline = INT64_MAX;

int64_t MonotonicNowNs();
int64_t RealtimeNowNs();
int64_t MsToNs(double ms);

// Runs action at the monotonic time whenNs (actions due at the same time run in the order
// they were scheduled). False when the timer table is full (the action is dropped).
bool ScheduleAt(int64_t whenNs, std::function<void()> action);

// The earliest pending deadline, kNoDeadline when none.
int64_t NextTimerDeadline();

// Runs every action due at nowNs, including those that due actions schedule for now or earlier.
void RunDueTimers(int64_t nowNs);
