// POSIX side of the seam: a read-only registry that holds only what the zone
// catalogue reads, the "Time Zones" key, built from ICU (platform/posix/zone_source.h).
// Per zone: "Std" (the Windows zone ID, as the zone in force is named), "Dlt",
// "Display" and the 44-byte "TZI". Status codes and size rules are those of
// the Windows registry calls.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/posix/zone_source.h"

namespace {

constexpr char kZonesPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorInvalidParameter = 87;
// Handles: the "Time Zones" key, and one per zone from kZoneKeyFirst on.
constexpr OsRegKey kZonesKey = 0x5A000000u;
constexpr OsRegKey kZoneKeyFirst = 0x5A000001u;
// GetVersion of a modern Windows run without a manifest: 6.2, build 9200, NT family.
constexpr uint32_t kVersionWord = 0x23F00206u;

const WindowsZone* ZoneOf(OsRegKey key) {
  const std::vector<WindowsZone>& zones = WindowsZones();
  if (key < kZoneKeyFirst || key - kZoneKeyFirst >= zones.size()) return nullptr;
  return &zones[key - kZoneKeyFirst];
}

// A value's type and bytes as the registry stores them (text as UTF-8, the
// "ANSI" code page here, or UTF-16 for the wide reader); false when absent.
bool ValueOf(const WindowsZone& zone, const std::string& name, bool wide, uint32_t* type,
             std::string* bytes) {
  std::string text;
  if (strcasecmp(name.c_str(), "TZI") == 0) {
    *type = OS_REG_BINARY;
    bytes->assign(reinterpret_cast<const char*>(&zone.tzi), sizeof zone.tzi);
    return true;
  }
  if (strcasecmp(name.c_str(), "Std") == 0) {
    text = zone.id;
  } else if (strcasecmp(name.c_str(), "Dlt") == 0) {
    text = DaylightNameOf(zone.id);
  } else if (strcasecmp(name.c_str(), "Display") == 0) {
    text = zone.display;
  } else {
    return false;
  }
  *type = OS_REG_SZ;
  if (!wide) {
    bytes->assign(text.c_str(), text.size() + 1);
    return true;
  }
  // The stored text may be UTF-8 (the display); the names are ASCII.
  std::vector<char16_t> units(text.size() + 1);
  const int written = OsAnsiToWide(text.c_str(), units.data(), static_cast<int>(units.size()));
  if (written <= 0) return false;
  bytes->assign(reinterpret_cast<const char*>(units.data()),
                static_cast<size_t>(written) * sizeof(char16_t));
  return true;
}

long Query(OsRegKey key, const std::string& valueName, bool wide, uint32_t* type, uint8_t* data,
           uint32_t* dataLength) {
  if (key == kZonesKey) return OS_ERROR_FILE_NOT_FOUND;
  const WindowsZone* zone = ZoneOf(key);
  if (zone == nullptr) return kErrorInvalidHandle;
  uint32_t valueType = 0;
  std::string bytes;
  if (!ValueOf(*zone, valueName, wide, &valueType, &bytes)) return OS_ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = valueType;
  if (dataLength == nullptr) return data == nullptr ? OS_ERROR_SUCCESS : kErrorInvalidParameter;
  const uint32_t size = static_cast<uint32_t>(bytes.size());
  const uint32_t room = *dataLength;
  *dataLength = size;
  // Without a buffer: the size alone. Too small a buffer: the size, and more data.
  if (data == nullptr) return OS_ERROR_SUCCESS;
  if (room < size) return OS_ERROR_MORE_DATA;
  memcpy(data, bytes.data(), size);
  return OS_ERROR_SUCCESS;
}

}  // namespace

long OsRegOpenKeyExA(OsRegKey parent, const char* subKey, OsRegKey* result) {
  if (subKey == nullptr || result == nullptr) return OS_ERROR_FILE_NOT_FOUND;
  if (parent == OS_HKEY_LOCAL_MACHINE) {
    if (strcasecmp(subKey, kZonesPath) != 0) return OS_ERROR_FILE_NOT_FOUND;
    *result = kZonesKey;
    return OS_ERROR_SUCCESS;
  }
  if (parent == kZonesKey) {
    const std::vector<WindowsZone>& zones = WindowsZones();
    for (size_t i = 0; i < zones.size(); ++i) {
      if (strcasecmp(zones[i].id.c_str(), subKey) == 0) {
        *result = kZoneKeyFirst + i;
        return OS_ERROR_SUCCESS;
      }
    }
    return OS_ERROR_FILE_NOT_FOUND;
  }
  // A zone key has no subkeys (no "Dynamic DST": the rules are this year's).
  return ZoneOf(parent) != nullptr ? OS_ERROR_FILE_NOT_FOUND : kErrorInvalidHandle;
}

long OsRegEnumKeyExA(OsRegKey key, uint32_t index, char* name, uint32_t* nameLength) {
  if (key != kZonesKey) return ZoneOf(key) != nullptr ? OS_ERROR_NO_MORE_ITEMS : kErrorInvalidHandle;
  const std::vector<WindowsZone>& zones = WindowsZones();
  if (index >= zones.size()) return OS_ERROR_NO_MORE_ITEMS;
  const std::string& id = zones[index].id;
  // The length in: the buffer's size; out: the name's length without its zero.
  if (name == nullptr || nameLength == nullptr || *nameLength < id.size() + 1)
    return OS_ERROR_MORE_DATA;
  memcpy(name, id.c_str(), id.size() + 1);
  *nameLength = static_cast<uint32_t>(id.size());
  return OS_ERROR_SUCCESS;
}

long OsRegQueryValueExA(OsRegKey key, const char* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  return Query(key, valueName != nullptr ? valueName : "", false, type, data, dataLength);
}

long OsRegQueryValueExW(OsRegKey key, const char16_t* valueName, uint32_t* type, uint8_t* data,
                        uint32_t* dataLength) {
  std::string name;
  for (const char16_t* p = valueName; p != nullptr && *p != 0; ++p)
    name += *p < 0x80 ? static_cast<char>(*p) : '?';  // no value has a name outside ASCII
  return Query(key, name, true, type, data, dataLength);
}

long OsRegCloseKey(OsRegKey key) {
  return key == kZonesKey || ZoneOf(key) != nullptr ? OS_ERROR_SUCCESS : kErrorInvalidHandle;
}

uint32_t OsGetVersion() { return kVersionWord; }
