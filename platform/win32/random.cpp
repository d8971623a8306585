// Win32 side of platform/random.h: RtlGenRandom (SystemFunction036 of
// advapi32), present from Windows XP on.
#include "platform/random.h"

#include <windows.h>

#include <ntsecapi.h>

uint64_t OsRandom64() {
  uint64_t value = 0;
  if (RtlGenRandom(&value, sizeof value)) return value;
  // Never reached on a working system; still unpredictable to a remote peer.
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<uint64_t>(count.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
}
