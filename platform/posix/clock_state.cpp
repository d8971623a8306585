#include "platform/clock_state.h"

#include <sys/timex.h>

SystemClockState ReadSystemClockState() {
  SystemClockState state;
  timex reading{};
  reading.modes = 0;  // read only: nothing is adjusted
  const int clockState = ntp_adjtime(&reading);
  if (clockState == -1) return state;
  state.known = true;
  // The kernel says "unsynchronised" with the status flag, and TIME_ERROR
  // when its error has grown past the maximum it allows.
  state.synchronised = clockState != TIME_ERROR && (reading.status & STA_UNSYNC) == 0;
  state.estimatedErrorMs = static_cast<double>(reading.esterror) / 1000.0;  // microseconds
  state.maxErrorMs = static_cast<double>(reading.maxerror) / 1000.0;
  return state;
}
