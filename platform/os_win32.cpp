// Win32 side of the operating-system seam: each function is the Windows call
// it is named after, with portable types at the boundary.
#include "platform/os.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <cstring>

// The casts below read OsSystemTime, OsTimeZoneInformation and char16_t text as the Windows
// SYSTEMTIME, TIME_ZONE_INFORMATION and wchar_t, so these asserts stop the build if a portable
// type stops matching the size of the structure it is passed as.
static_assert(sizeof(OsSystemTime) == sizeof(SYSTEMTIME), "SYSTEMTIME layout");
static_assert(sizeof(OsTimeZoneInformation) == sizeof(TIME_ZONE_INFORMATION),
              "TIME_ZONE_INFORMATION layout");
static_assert(sizeof(char16_t) == sizeof(wchar_t), "UTF-16 units");

// Splits the 64-bit count into FILETIME's two 32-bit halves; 0x0000000100000002, for example,
// gives high 1 and low 2.
static FILETIME ToFileTime(uint64_t value) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(value);
  ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return ft;
}

// The high half is widened before the shift, so it lands in the upper 32 bits instead of being
// shifted out of a DWORD.
static uint64_t FromFileTime(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

uint64_t OsGetSystemTimeAsFileTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return FromFileTime(ft);
}

bool OsFileTimeToSystemTime(uint64_t fileTime, OsSystemTime* out) {
  FILETIME ft = ToFileTime(fileTime);
  return FileTimeToSystemTime(&ft, reinterpret_cast<SYSTEMTIME*>(out)) != 0;
}

// `*fileTime` is written only when the conversion succeeds; on failure the caller's value is left
// as it was.
bool OsSystemTimeToFileTime(const OsSystemTime* in, uint64_t* fileTime) {
  FILETIME ft;
  if (!SystemTimeToFileTime(reinterpret_cast<const SYSTEMTIME*>(in), &ft)) return false;
  *fileTime = FromFileTime(ft);
  return true;
}

// Two steps: the file time becomes UTC calendar fields, then SystemTimeToTzSpecificLocalTime with
// a null zone converts them by the zone currently in force. Either step failing returns false.
bool OsFileTimeToLocalSystemTime(uint64_t fileTime, OsSystemTime* out) {
  SYSTEMTIME utc;
  FILETIME ft = ToFileTime(fileTime);
  if (!FileTimeToSystemTime(&ft, &utc)) return false;
  return SystemTimeToTzSpecificLocalTime(nullptr, &utc, reinterpret_cast<SYSTEMTIME*>(out)) != 0;
}

void OsGetLocalTime(OsSystemTime* out) { GetLocalTime(reinterpret_cast<SYSTEMTIME*>(out)); }

// Passes GetTimeZoneInformation's result through unchanged, so callers see the Windows zone
// identifiers.
uint32_t OsGetTimeZoneInformation(OsTimeZoneInformation* out) {
  return GetTimeZoneInformation(reinterpret_cast<TIME_ZONE_INFORMATION*>(out));
}

void OsSleep(uint32_t ms) { Sleep(ms); }

// The bool is turned into the BOOL that SleepEx takes, and SleepEx's result is returned as it is.
uint32_t OsSleepEx(uint32_t ms, bool alertable) { return SleepEx(ms, alertable ? TRUE : FALSE); }

void OsBeep(uint32_t frequency, uint32_t durationMs) { Beep(frequency, durationMs); }

// The structure starts at zero, so both outputs hold 0 unless the call fills them in. The MMRESULT
// is returned for the caller to check.
uint32_t OsTimeGetDevCaps(uint32_t* periodMin, uint32_t* periodMax) {
  TIMECAPS caps = {0, 0};
  MMRESULT result = timeGetDevCaps(&caps, sizeof(caps));
  *periodMin = caps.wPeriodMin;
  *periodMax = caps.wPeriodMax;
  return result;
}

uint32_t OsTimeBeginPeriod(uint32_t periodMs) { return timeBeginPeriod(periodMs); }

// Only the calling thread is raised; the process's priority class is not changed.
bool OsSetThreadPriorityTimeCritical() {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

// Fails only for INVALID_HANDLE_VALUE. A null handle still reaches GetFileType, and the caller
// judges its answer.
bool OsGetStdOutputFileType(uint32_t* fileType) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == INVALID_HANDLE_VALUE) return false;
  *fileType = GetFileType(out);
  return true;
}

int OsGetLocaleInfoA(uint32_t item, char* buffer, int size) {
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, item, buffer, size);
}

char OsPathSeparator() { return '\\'; }

uint32_t OsGetCurrentDirectoryA(uint32_t size, char* buffer) {
  return GetCurrentDirectoryA(size, buffer);
}

uint32_t OsGetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* path) {
  return GetPrivateProfileSectionNamesA(buffer, size, path);
}

uint32_t OsGetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                                 const char* path) {
  return GetPrivateProfileIntA(section, key, defaultValue, path);
}

uint32_t OsGetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, uint32_t size, const char* path) {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, path);
}

// Opens with KEY_READ; `*result` is set only on ERROR_SUCCESS, so on failure the caller's handle
// stays as it was.
long OsRegOpenKeyExA(OsRegKey parent, const char* subKey, OsRegKey* result) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(reinterpret_cast<HKEY>(parent), subKey, 0, KEY_READ, &key);
  if (status == ERROR_SUCCESS) *result = reinterpret_cast<OsRegKey>(key);
  return status;
}

// The length goes in as the buffer's capacity and comes back as the length Windows reports. It is
// copied through a DWORD because uint32_t* and DWORD* are distinct pointer types.
long OsRegEnumKeyExA(OsRegKey key, uint32_t index, char* name, uint32_t* nameLength) {
  DWORD length = *nameLength;
  LONG status = RegEnumKeyExA(reinterpret_cast<HKEY>(key), index, name, &length, nullptr, nullptr,
                              nullptr, nullptr);
  *nameLength = length;
  return status;
}

// A null `dataLength` is passed to Windows as null, as is a null `data`, so the caller can ask for
// the type alone. The DWORD copies connect the portable uint32_t values to the API's DWORDs.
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
  LONG status = RegQueryValueExW(reinterpret_cast<HKEY>(key),
                                 reinterpret_cast<const wchar_t*>(valueName), nullptr, &t, data,
                                 dataLength ? &length : nullptr);
  if (type) *type = t;
  if (dataLength) *dataLength = length;
  return status;
}

long OsRegCloseKey(OsRegKey key) { return RegCloseKey(reinterpret_cast<HKEY>(key)); }

uint32_t OsGetVersion() { return GetVersion(); }

// A length of -1 makes the text zero-terminated input, so the terminator is converted too and
// counted in the returned length.
int OsAnsiToWide(const char* text, char16_t* out, int outUnits) {
  return MultiByteToWideChar(CP_ACP, 0, text, -1, reinterpret_cast<wchar_t*>(out), outUnits);
}

int OsWideToAnsi(const char16_t* text, char* out, int outBytes) {
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), -1, out, outBytes,
                             nullptr, nullptr);
}
