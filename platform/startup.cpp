#include "platform/startup.h"

#include "platform/os.h"

uint32_t TimerPeriodMs = 1;
bool OutputRedirected = false;

void InitProcess() {
  uint32_t periodMin = 0;
  uint32_t periodMax = 0;
  OsTimeGetDevCaps(&periodMin, &periodMax);
  if (TimerPeriodMs < periodMin) TimerPeriodMs = periodMin;
  OsTimeBeginPeriod(TimerPeriodMs);
  OsSetThreadPriorityTimeCritical();
  uint32_t fileType = 0;
  // An invalid handle leaves the flag false; a null handle has an unknown
  // type and so counts as redirected.
  if (!OsGetStdOutputFileType(&fileType)) return;
  if (fileType != OS_FILE_TYPE_CHAR) OutputRedirected = true;
}
