// Win32 side of the steady clock and of the precise clock's step
// (platform/precise_clock.h): the performance counter, and the step watched.
#include "platform/precise_clock.h"

#include <windows.h>

uint64_t OsSteadyClockUnits() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    if (!QueryPerformanceFrequency(&f) || f.QuadPart <= 0) f.QuadPart = 0;
    return f;
  }();
  if (frequency.QuadPart == 0) return GetTickCount64() * 10000u;
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  // Whole seconds and the rest apart, so the product cannot overflow.
  const uint64_t ticks = static_cast<uint64_t>(count.QuadPart);
  const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
  return ticks / perSecond * 10000000u + ticks % perSecond * 10000000u / perSecond;
}

// The clock is read until it has moved three times; the smallest move is its
// step. A clock without the precise call moves once per timer tick (15.6 ms by
// default), so this spins for a few ticks at most, and never beyond 100 ms.
uint64_t OsPreciseClockStepUnits() {
  constexpr uint64_t kLimitUnits = 100 * 10000;
  const uint64_t start = OsSteadyClockUnits();
  uint64_t last = OsGetPreciseSystemTimeAsFileTime();
  uint64_t smallest = 0;
  int moves = 0;
  while (moves < 3) {
    const uint64_t now = OsGetPreciseSystemTimeAsFileTime();
    if (now != last) {
      const uint64_t move = now > last ? now - last : last - now;
      if (smallest == 0 || move < smallest) smallest = move;
      last = now;
      ++moves;
    }
    if (OsSteadyClockUnits() - start > kLimitUnits) break;
  }
  // A clock that never moved in 100 ms has a step of at least that.
  return smallest == 0 ? kLimitUnits : smallest;
}
