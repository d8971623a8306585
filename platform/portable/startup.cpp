#include "platform/portable/startup.h"

#include "platform/os.h"
#include "platform/portable/stop.h"

uint32_t TimerPeriodMs = 1;
bool OutputRedirected = false;

void InitProcess() {
  uint32_t periodMin = 0;
  uint32_t periodMax = 0;
  OsTimeGetDevCaps(&periodMin, &periodMax);
  if (TimerPeriodMs < periodMin) TimerPeriodMs = periodMin;
  OsTimeBeginPeriod(TimerPeriodMs);
  // The timing priority is taken only around the timed exchanges
  // (OsSetTimingPriority), not for the whole run.
  OsInstallStopHandlers();
  uint32_t fileType = 0;
  // An invalid handle leaves the flag false; a null handle has an unknown
  // type and so counts as redirected.
  if (!OsGetStdOutputFileType(&fileType)) return;
  if (fileType != OS_FILE_TYPE_CHAR) OutputRedirected = true;
}

int FinishProcess(int status) {
  if (StopSignalNumber() != 0) OsEndByStopSignal();
  return status;
}
