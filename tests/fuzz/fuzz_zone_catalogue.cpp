// Registry values into the zone catalogue: zones under the "Time Zones" key of
// the in-memory registry with names, types and bytes from the input ("Std",
// "Dlt", "MapID", "TZI", "Display", this year's "Dynamic DST"), built into the
// catalogue, read back through every look-up, and matched to the watch's
// tables for a zone in force that the input also sets.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_registry.h"
#include "fuzz/support.h"
#include "zones/watch_zones.h"
#include "zones/zone_catalogue.h"

namespace {

const char kZonesPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
const char* const kValueNames[] = {"Std", "Dlt", "MapID", "TZI", "Display"};

uint32_t ValueType(FuzzedDataProvider& input) {
  static const uint32_t kTypes[] = {OS_REG_SZ, OS_REG_EXPAND_SZ, OS_REG_MULTI_SZ, OS_REG_BINARY,
                                    OS_REG_DWORD};
  return kTypes[input.ConsumeIntegralInRange(0, 4)];
}

std::vector<uint8_t> ValueBytes(FuzzedDataProvider& input) {
  // Mostly near the sizes the fields hold, sometimes far past them.
  const size_t length = input.ConsumeBool() ? input.ConsumeIntegralInRange<size_t>(0, 300)
                                            : input.ConsumeIntegralInRange<size_t>(0, 17000);
  std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(length);
  return bytes;
}

void AddZone(FuzzedDataProvider& input) {
  std::string name = input.ConsumeRandomLengthString(300);
  for (char& c : name)
    if (c == '\\' || c == '\0') c = '_';
  if (name.empty()) name = "Zone";
  const std::string path = std::string(kZonesPath) + "\\" + name;
  FakeRegistryAddKey(path);
  for (const char* valueName : kValueNames) {
    if (input.ConsumeBool())
      FakeRegistrySetValue(path, valueName, ValueType(input), ValueBytes(input));
  }
  if (input.ConsumeIntegralInRange(0, 3) == 0)
    FakeRegistrySetValue(path + "\\Dynamic DST", "2026", ValueType(input), ValueBytes(input));
}

size_t Units(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  FakeRegistryAddKey(kZonesPath);
  const int zones = input.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < zones; ++i) AddZone(input);
  const std::vector<uint8_t> zoneBytes = input.ConsumeBytes<uint8_t>(sizeof(OsTimeZoneInformation));
  if (!zoneBytes.empty()) memcpy(&FakeOs().zone, zoneBytes.data(), zoneBytes.size());

  FUZZ_CHECK(LoadTimeZoneCatalogue());
  FUZZ_CHECK(FakeRegistryOpenHandles() == 0);  // every key opened was closed
  const int count = GetTimeZoneCount();
  FUZZ_CHECK(count >= 0 && count <= zones);
  int lastOffset = INT_MIN;  // a display built from a wild bias names a wild offset
  for (int i = 0; i < count; ++i) {
    char display[kZoneDisplayBytes];
    char keyName[kZoneKeyNameBytes];
    char16_t name[kZoneNameUnits];
    ZoneInformation info;
    TziRecord tzi;
    FUZZ_CHECK(GetZoneDisplay(i, display) && memchr(display, 0, sizeof display) != nullptr);
    FUZZ_CHECK(GetZoneKeyName(i, keyName) && memchr(keyName, 0, sizeof keyName) != nullptr);
    FUZZ_CHECK(GetZoneName(1, i, name) && Units(name, kZoneNameUnits) < kZoneNameUnits);
    FUZZ_CHECK(FindZoneByStandardName(name) >= 0 && FindZoneByStandardName(name) <= i);
    FUZZ_CHECK(GetZoneName(2, i, name) && Units(name, kZoneNameUnits) < kZoneNameUnits);
    FUZZ_CHECK(GetZoneInfo(i, &info) && Units(info.StandardName, 32) < 32 &&
               Units(info.DaylightName, 32) < 32);
    FUZZ_CHECK(GetZoneTzi(i, &tzi));
    const int found = FindZoneByKeyName(keyName);
    FUZZ_CHECK(found >= 0 && found <= i);
    // Sorted by the offset each display text names.
    const int offset = ParseGmtOffset(display);
    FUZZ_CHECK(offset >= lastOffset);
    lastOffset = offset;
  }
  FUZZ_CHECK(!GetZoneTzi(count, nullptr));
  FUZZ_CHECK(PrintTimeZoneList([](const char* text, size_t length) {
               FUZZ_CHECK(length > 0 && text[length - 1] == '\r');
             }) == count);

  for (int tableType = 0; tableType <= 3; ++tableType) {
    char name[64];
    const int row = MatchWindowsZoneToWatch(tableType, name, sizeof name);
    FUZZ_CHECK(memchr(name, 0, sizeof name) != nullptr);
    const int rows = tableType == 1   ? kWatchZoneTable1Rows
                     : tableType == 2 ? kWatchZoneTable2Rows
                                      : 0;
    FUZZ_CHECK(row == kWatchZoneNoMatch || (row >= 0 && row < rows));
  }
  FUZZ_CHECK(FakeRegistryOpenHandles() == 0);
  ReleaseTimeZoneCatalogue();
  return 0;
}
