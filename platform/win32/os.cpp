// Win32 side of the operating-system seam: each function is the Windows call
// it is named after, with portable types at the boundary.
#include "platform/os.h"
#include "platform/precise_clock.h"

#include <signal.h>
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

#include "platform/portable/stop.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/stdout_redirection.h"

static_assert(sizeof(OsSystemTime) == sizeof(SYSTEMTIME), "SYSTEMTIME layout");
static_assert(sizeof(OsTimeZoneInformation) == sizeof(TIME_ZONE_INFORMATION),
              "TIME_ZONE_INFORMATION layout");
static_assert(sizeof(char16_t) == sizeof(wchar_t), "UTF-16 units");
static_assert(OS_TIME_ZONE_ID_INVALID == TIME_ZONE_ID_INVALID, "GetTimeZoneInformation's failure");

static FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

static uint64_t FromFileTime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint64_t OsGetSystemTimeAsFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FromFileTime(ft);
}

// GetSystemTimePreciseAsFileTime exists from Windows 8 on; looked up once, so
// the programs still start on Windows 7 (with the coarser clock there).
uint64_t OsGetPreciseSystemTimeAsFileTime() {
  typedef VOID(WINAPI * PreciseClock)(LPFILETIME);
  static const PreciseClock precise = reinterpret_cast<PreciseClock>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME ft;
  if (precise != nullptr) {
    precise(&ft);
  } else {
    GetSystemTimeAsFileTime(&ft);
  }
  return FromFileTime(ft);
}

bool OsFileTimeToSystemTime(uint64_t fileTime, OsSystemTime* out) {
  FILETIME ft = ToFileTime(fileTime);
  return FileTimeToSystemTime(&ft, reinterpret_cast<SYSTEMTIME*>(out)) != 0;
}

bool OsSystemTimeToFileTime(const OsSystemTime* in, uint64_t* fileTime) {
  FILETIME ft;
  if (!SystemTimeToFileTime(reinterpret_cast<const SYSTEMTIME*>(in), &ft)) return false;
  *fileTime = FromFileTime(ft);
  return true;
}

bool OsFileTimeToLocalSystemTime(uint64_t fileTime, OsSystemTime* out) {
  SYSTEMTIME utc;
  FILETIME ft = ToFileTime(fileTime);
  if (!FileTimeToSystemTime(&ft, &utc)) return false;
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, reinterpret_cast<SYSTEMTIME*>(out)) != 0;
}

void OsGetLocalTime(OsSystemTime* out) { GetLocalTime(reinterpret_cast<SYSTEMTIME*>(out)); }

uint32_t OsGetTimeZoneInformation(OsTimeZoneInformation* out) {
  return GetTimeZoneInformation(reinterpret_cast<TIME_ZONE_INFORMATION*>(out));
}

// Set by the console control handler with the stop request: a sleep waits
// on it, so a stop ends the sleep at once (the handler runs on a thread of
// its own and cannot interrupt the main thread otherwise).
static HANDLE g_stopEvent = nullptr;
// Set once the stopped run has ended sync mode, reset the access point and
// closed the port: the handler waits for it before it returns.
static HANDLE g_stopDoneEvent = nullptr;
static volatile LONG g_consoleEvents = 0;

// The longest the handler holds the console event: the system ends the
// process about 5 s after a close event in any case.
static const DWORD kStopWaitMs = 4500;
static const UINT kCtrlCExitCode = 0xC000013A;  // STATUS_CONTROL_C_EXIT

static uint32_t SleepUnlessStopped(uint32_t ms, bool alertable) {
  if (StopRequested()) return 0;
  if (g_stopEvent == nullptr) return SleepEx(ms, alertable ? TRUE : FALSE);
  // The same wake-up as SleepEx: the timeout, or an I/O completion (0xC0).
  const DWORD woke = WaitForSingleObjectEx(g_stopEvent, ms, alertable ? TRUE : FALSE);
  return woke == WAIT_IO_COMPLETION ? WAIT_IO_COMPLETION : 0;
}

void OsSleep(uint32_t ms) { SleepUnlessStopped(ms, false); }

uint32_t OsSleepEx(uint32_t ms, bool alertable) { return SleepUnlessStopped(ms, alertable); }

void OsPause(uint32_t ms) { Sleep(ms); }

static BOOL WINAPI OnConsoleControl(DWORD event) {
  int signalNumber = SIGINT;
  switch (event) {
    case CTRL_C_EVENT: break;
    case CTRL_BREAK_EVENT: signalNumber = SIGBREAK; break;
    case CTRL_CLOSE_EVENT: signalNumber = SIGTERM; break;
    default: return FALSE;  // log-off and shut-down: the system's own handling
  }
  // The second: out at once. TerminateProcess, not ExitProcess: the main
  // thread may hold a lock of the C runtime (a read of standard input) that
  // ExitProcess's clean-up would wait for.
  if (InterlockedIncrement(&g_consoleEvents) > 1) {
    TerminateProcess(GetCurrentProcess(), kCtrlCExitCode);
  }
  RequestStop(StopCause::kSignal, signalNumber);
  SetEvent(g_stopEvent);
  // Held until the run's stop is done; the main thread then ends the process.
  // A run that could not finish (a read of standard input that the event
  // does not interrupt) is ended by the system's default handling.
  return WaitForSingleObject(g_stopDoneEvent, kStopWaitMs) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

void OsInstallStopHandlers() {
  g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  g_stopDoneEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_stopEvent == nullptr || g_stopDoneEvent == nullptr) return;  // Ctrl-C ends the run at once
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void OsEndByStopSignal() {
  if (StopSignalNumber() == 0) return;
  if (g_stopDoneEvent != nullptr) SetEvent(g_stopDoneEvent);
  ExitProcess(kCtrlCExitCode);
}

void OsBeep(uint32_t frequency, uint32_t durationMs) { Beep(frequency, durationMs); }

uint32_t OsFinestTimerPeriodMs() {
  TIMECAPS caps = {0, 0};
  timeGetDevCaps(&caps, sizeof(caps));
  return caps.wPeriodMin;
}

void OsUseTimerPeriod(uint32_t periodMs) { timeBeginPeriod(periodMs); }

bool OsSetTimingPriority(bool on) {
  return SetThreadPriority(GetCurrentThread(),
                           on ? THREAD_PRIORITY_TIME_CRITICAL : THREAD_PRIORITY_NORMAL) != 0;
}

// Nothing to fill: the C runtime takes the standard handles once, at its
// start, and marks a missing or invalid one as a stream that writes nothing;
// the port, the files and the sockets the program opens are handles of their
// own and never become a standard stream.
unsigned OsFillClosedStandardStreams() { return 0; }

bool OsStdoutRedirected() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  const bool valid = out != INVALID_HANDLE_VALUE;
  return StdoutRedirectedFrom(valid, valid ? GetFileType(out) : kWin32FileTypeUnknown);
}

bool OsMonthName(int n, char* buffer, size_t size) {
  // The abbreviated names follow the twelve full ones among the locale items.
  const LCTYPE item = LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(n);
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, static_cast<int>(size)) > 0;
}

long OsRegOpenKeyExA(OsRegKey parent, const char* subKey, OsRegKey* result) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(reinterpret_cast<HKEY>(parent), subKey, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) *result = reinterpret_cast<OsRegKey>(key);
  return status;
}

long OsRegEnumKeyExA(OsRegKey key, uint32_t index, char* name, uint32_t* nameLength) {
  DWORD length = *nameLength;
  LONG status = RegEnumKeyExA(reinterpret_cast<HKEY>(key), index, name, &length, nullptr, nullptr,
                              nullptr, nullptr);
  *nameLength = length;
  return status;
}

long OsRegQueryValueExA(OsRegKey key, const char* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  DWORD t = 0;
  DWORD length = dataLength ? *dataLength : 0;
  LONG status = RegQueryValueExA(reinterpret_cast<HKEY>(key), valueName, nullptr, &t, data,
                                 dataLength ? &length : nullptr);
  if (type) *type = t;
  if (dataLength) *dataLength = length;
  return status;
}

long OsRegQueryValueExW(OsRegKey key, const char16_t* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  DWORD t = 0;
  DWORD length = dataLength ? *dataLength : 0;
  LONG status =
      RegQueryValueExW(reinterpret_cast<HKEY>(key), reinterpret_cast<const wchar_t*>(valueName),
                       nullptr, &t, data, dataLength ? &length : nullptr);
  if (type) *type = t;
  if (dataLength) *dataLength = length;
  return status;
}

long OsRegCloseKey(OsRegKey key) { return RegCloseKey(reinterpret_cast<HKEY>(key)); }

uint32_t OsGetVersion() { return GetVersion(); }

int OsAnsiToWide(const char* text, char16_t* out, int outUnits) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out), outUnits);
}

int OsWideToAnsi(const char16_t* text, char* out, int outBytes) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), -1, out, outBytes,
                             nullptr, nullptr);
}
