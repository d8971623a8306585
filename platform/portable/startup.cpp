#include "platform/portable/startup.h"

#include "platform/os.h"
#include "platform/portable/stop.h"

uint32_t TimerPeriodMs = 1;
bool OutputRedirected = false;

void InitStandardStreams() {
  if (OsFillClosedStandardStreams() & kStandardOutputClosed) OutputRedirected = true;
}

void InitProcess() {
  const uint32_t finest = OsFinestTimerPeriodMs();
  if (TimerPeriodMs < finest) TimerPeriodMs = finest;
  OsUseTimerPeriod(TimerPeriodMs);
  // The timing priority is taken only around the timed exchanges
  // (OsSetTimingPriority), not for the whole run.
  OsInstallStopHandlers();
  if (OsStdoutRedirected()) OutputRedirected = true;
}

int FinishProcess(int status) {
  if (StopSignalNumber() != 0) OsEndByStopSignal();
  return status;
}
