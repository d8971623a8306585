// Win32 side of the seam: the system's zones read from the registry's "Time
// Zones" key, one record per subkey, in the order the registry enumerates them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/portable/gmt_offset.h"
#include "platform/portable/text.h"
#include "platform/win32/registry/registry.h"
#include "platform/zones.h"

namespace {

ZoneRecord* ResizeStorage(ZoneStorageRealloc allocate, ZoneRecord* block, int records) {
  return static_cast<ZoneRecord*>(
      allocate(block, static_cast<size_t>(records) * sizeof(ZoneRecord)));
}

// The ANSI key name as UTF-16 in a name field: cut to fit and terminated.
void KeyNameToWide(const char* keyName, char16_t* field, size_t units) {
  char16_t wide[kZoneKeyNameBytes + 1];  // a key name has at most 255 bytes, so 255 units
  int written = OsAnsiToWide(keyName, wide, static_cast<int>(kZoneKeyNameBytes + 1));
  if (written <= 0) wide[0] = 0;
  wide[kZoneKeyNameBytes] = 0;
  CopyTextBounded(field, wide, units);
}

// "Std" or "Dlt" into a UTF-16 name field; the key name stands in when the
// value cannot be read. A name that fills the field exactly loses its last unit.
void ReadZoneName(OsRegKey zoneKey, const char16_t* valueName, const char* keyName,
                  char16_t* field) {
  memset(field, 0, kZoneNameUnits * sizeof(char16_t));
  uint32_t type = 0;
  uint32_t length = kZoneNameUnits * sizeof(char16_t);
  long status =
      OsRegQueryValueExW(zoneKey, valueName, &type, reinterpret_cast<uint8_t*>(field), &length);
  if (status != OS_ERROR_SUCCESS) {
    KeyNameToWide(keyName, field, kZoneNameUnits);
    return;
  }
  field[kZoneNameUnits - 1] = 0;
}

// An ANSI text value into its field, which always ends terminated.
long ReadTextField(OsRegKey key, const char* valueName, char* field, size_t capacity,
                   uint32_t* length) {
  memset(field, 0, capacity);
  uint32_t type = 0;
  *length = static_cast<uint32_t>(capacity);
  long status =
      ReadRegistryValue(key, valueName, nullptr, &type, reinterpret_cast<uint8_t*>(field), length);
  field[capacity - 1] = 0;
  return status;
}

// This year's rules from the zone's "Dynamic DST" subkey.
long ReadDynamicDst(OsRegKey zoneKey, ZoneRules* rules, uint32_t* type, uint32_t* length) {
  OsRegKey dynamicKey = 0;
  long status = OsRegOpenKeyExA(zoneKey, "Dynamic DST", &dynamicKey);
  if (status != OS_ERROR_SUCCESS) return status;
  OsSystemTime now{};
  OsGetLocalTime(&now);
  char year[16];
  snprintf(year, sizeof year, "%d", now.wYear);
  *length = sizeof(ZoneRules);
  status =
      ReadRegistryValue(dynamicKey, year, nullptr, type, reinterpret_cast<uint8_t*>(rules), length);
  OsRegCloseKey(dynamicKey);
  return status;
}

// Reads the zone whose key name is already in the slot. False when the zone
// cannot be used: no key, no rules, rules of the wrong size, or a display
// that does not fit.
bool ReadZone(OsRegKey zonesKey, ZoneRecord* slot) {
  OsRegKey zoneKey = 0;
  if (OsRegOpenKeyExA(zonesKey, slot->keyName, &zoneKey) != OS_ERROR_SUCCESS) return false;

  ReadZoneName(zoneKey, u"Std", slot->keyName, slot->standardName);
  ReadZoneName(zoneKey, u"Dlt", slot->keyName, slot->daylightName);

  uint32_t length = 0;
  if (ReadTextField(zoneKey, "MapID", slot->mapId, sizeof slot->mapId, &length) !=
      OS_ERROR_SUCCESS) {
    slot->mapId[0] = 0;
  }

  // The record is the value's bytes as stored (little-endian, as are our targets).
  memset(&slot->rules, 0, sizeof slot->rules);
  uint32_t type = 0;
  length = sizeof(ZoneRules);
  long status = ReadRegistryValue(zoneKey, "TZI", nullptr, &type,
                                  reinterpret_cast<uint8_t*>(&slot->rules), &length);
  if (status != OS_ERROR_SUCCESS) status = ReadDynamicDst(zoneKey, &slot->rules, &type, &length);
  // Only exactly 44 bytes are rules: a shorter value would leave stale bytes, and a
  // text value is cut to fit, which hides its true length.
  bool usable = status == OS_ERROR_SUCCESS && length == sizeof(ZoneRules) && !OsRegIsTextType(type);

  if (usable) {
    if (ReadTextField(zoneKey, "Display", slot->display, sizeof slot->display, &length) !=
        OS_ERROR_SUCCESS) {
      BuildZoneDisplay(slot->rules.Bias, slot->keyName, slot->display, sizeof slot->display);
    } else if (length > sizeof slot->display) {
      usable = false;
    }
  }
  // The list is sorted by the offset its display text states, read or built.
  slot->minutesEast = ParseGmtOffset(slot->display);
  OsRegCloseKey(zoneKey);
  return usable;
}

}  // namespace

bool ReadSystemZones(ZoneStorageRealloc allocate, ZoneRecord** records, int* count) {
  *records = nullptr;
  *count = 0;
  int room = kZoneRoomFirst;
  ZoneRecord* entries = ResizeStorage(allocate, nullptr, room);
  if (entries == nullptr) return false;

  // The top bit of the version word is set on the non-NT family.
  char path[96];
  snprintf(path, sizeof path, "SOFTWARE\\Microsoft\\WINDOWS%s\\CurrentVersion\\Time Zones",
           (OsGetVersion() & 0x80000000u) != 0 ? "" : " NT");
  OsRegKey zonesKey = 0;
  if (OsRegOpenKeyExA(OS_HKEY_LOCAL_MACHINE, path, &zonesKey) != OS_ERROR_SUCCESS) {
    free(entries);
    return false;
  }

  uint32_t enumIndex = 0;
  int stored = 0;
  int failures = 0;
  while (stored < kZoneMaxCount) {
    if (stored >= room) {
      // When the storage cannot grow, the zones stored so far are kept.
      ZoneRecord* grown = ResizeStorage(allocate, entries, room + kZoneRoomStep);
      if (grown == nullptr) break;
      entries = grown;
      room += kZoneRoomStep;
    }
    ZoneRecord* slot = &entries[stored];
    memset(slot, 0, sizeof *slot);
    uint32_t nameLength = sizeof slot->keyName;
    long status = OsRegEnumKeyExA(zonesKey, enumIndex, slot->keyName, &nameLength);
    if (status == OS_ERROR_NO_MORE_ITEMS) break;
    slot->keyName[sizeof slot->keyName - 1] = 0;
    bool read = status == OS_ERROR_SUCCESS && ReadZone(zonesKey, slot);
    ++enumIndex;
    if (read) {
      ++stored;
    } else if (++failures >= kZoneMaxFailures) {
      break;
    }
  }
  OsRegCloseKey(zonesKey);

  if (stored == 0) {
    free(entries);
    return failures < kZoneMaxFailures;
  }
  ZoneRecord* shrunk = ResizeStorage(allocate, entries, stored);
  if (shrunk != nullptr) entries = shrunk;
  *records = entries;
  *count = stored;
  return true;
}
