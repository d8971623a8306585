// The Windows calls the Win32 side's zone answers are made of: the registry,
// GetVersion, GetTimeZoneInformation and the ANSI code page conversions. The
// zone code of this folder is portable C++ over these declarations: the
// programs link the real calls (platform/win32/os.cpp), the unit tests the
// in-memory registry and the test doubles of tests/fakes/. Registry status
// codes are Windows error codes (0 success).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "platform/zones.h"

// ---- The zone in force

// TIME_ZONE_INFORMATION is the seam's ZoneInformation, member for member.
using OsTimeZoneInformation = ZoneInformation;

// Results of OsGetTimeZoneInformation (as GetTimeZoneInformation).
constexpr uint32_t OS_TIME_ZONE_ID_UNKNOWN = 0;
constexpr uint32_t OS_TIME_ZONE_ID_STANDARD = 1;
constexpr uint32_t OS_TIME_ZONE_ID_DAYLIGHT = 2;
constexpr uint32_t OS_TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

uint32_t OsGetTimeZoneInformation(OsTimeZoneInformation* out);

// ---- Registry

typedef uintptr_t OsRegKey;
constexpr OsRegKey OS_HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr long OS_ERROR_SUCCESS = 0;
constexpr long OS_ERROR_FILE_NOT_FOUND = 2;
constexpr long OS_ERROR_MORE_DATA = 234;
constexpr long OS_ERROR_NO_MORE_ITEMS = 259;
constexpr uint32_t OS_REG_SZ = 1;
constexpr uint32_t OS_REG_EXPAND_SZ = 2;
constexpr uint32_t OS_REG_BINARY = 3;
constexpr uint32_t OS_REG_DWORD = 4;
constexpr uint32_t OS_REG_MULTI_SZ = 7;
// The value types that hold text (and so get a terminator when read).
constexpr bool OsRegIsTextType(uint32_t type) {
  return type == OS_REG_SZ || type == OS_REG_EXPAND_SZ || type == OS_REG_MULTI_SZ;
}

long OsRegOpenKeyExA(OsRegKey parent, const char* subKey, OsRegKey* result);  // KEY_READ
long OsRegEnumKeyExA(OsRegKey key, uint32_t index, char* name, uint32_t* nameLength);
long OsRegQueryValueExA(OsRegKey key, const char* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength);
long OsRegQueryValueExW(OsRegKey key, const char16_t* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength);
long OsRegCloseKey(OsRegKey key);
uint32_t OsGetVersion();

// ---- Code pages (CP_ACP); the same contracts as MultiByteToWideChar and
// WideCharToMultiByte with a length of -1 (a zero-terminated source).

int OsAnsiToWide(const char* text, char16_t* out, int outUnits);
int OsWideToAnsi(const char16_t* text, char* out, int outBytes);

// ---- The zone list's reading of the "Time Zones" key (zone_list.cpp)

// The single reader of ANSI values (registry_value.cpp). reserved is accepted
// for the registry's own signature and must be null.
long ReadRegistryValue(OsRegKey key, const char* valueName, uint32_t* reserved, uint32_t* type,
                       uint8_t* data, uint32_t* length);

// Limits of one reading of the list.
constexpr int kZoneRoomFirst = 100;
constexpr int kZoneRoomStep = 10;
constexpr int kZoneMaxCount = 1000;
constexpr int kZoneMaxFailures = 100;
