// Shared set-up for the zone tests: an in-memory "Time Zones" key with zones
// added one call each.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_registry.h"
#include "zones/zone_catalogue.h"

constexpr char kZonesPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";

inline std::string ZonePath(const std::string& keyName) {
  return std::string(kZonesPath) + "\\" + keyName;
}

inline OsSystemTime Transition(int month, int dayOfWeek, int week, int hour) {
  OsSystemTime t{};
  t.wMonth = static_cast<uint16_t>(month);
  t.wDayOfWeek = static_cast<uint16_t>(dayOfWeek);
  t.wDay = static_cast<uint16_t>(week);
  t.wHour = static_cast<uint16_t>(hour);
  return t;
}

// Rules without daylight time.
inline TziRecord FixedTzi(int32_t bias) {
  TziRecord tzi{};
  tzi.Bias = bias;
  return tzi;
}

// Rules with daylight time (an hour ahead), starting and ending on the given
// transitions.
inline TziRecord DstTzi(int32_t bias, OsSystemTime daylightStart, OsSystemTime standardStart) {
  TziRecord tzi{};
  tzi.Bias = bias;
  tzi.DaylightBias = -60;
  tzi.DaylightDate = daylightStart;
  tzi.StandardDate = standardStart;
  return tzi;
}

// Central European rules: last Sunday of March 02:00 to last Sunday of October 03:00.
inline TziRecord EuropeTzi() {
  return DstTzi(-60, Transition(3, 0, 5, 2), Transition(10, 0, 5, 3));
}

inline std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

// Stored bytes of UTF-16LE text without a terminator.
inline std::vector<uint8_t> Utf16Bytes(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

inline std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

// A zone with "Std", "Dlt", "TZI" and (when display is not null) "Display".
inline void AddZone(const std::string& keyName, const TziRecord& tzi, const char* display,
                    const std::string& standardName = "", const std::string& daylightName = "") {
  std::string path = ZonePath(keyName);
  FakeRegistryAddKey(path);
  FakeRegistrySetBinary(path, "TZI", &tzi, sizeof tzi);
  if (display != nullptr) FakeRegistrySetString(path, "Display", display);
  FakeRegistrySetString(path, "Std", standardName.empty() ? keyName : standardName);
  FakeRegistrySetString(path, "Dlt", daylightName.empty() ? keyName + " (daylight)" : daylightName);
}

// Fresh fakes, an empty "Time Zones" key and no catalogue.
inline void ResetZones() {
  FakeOsReset();
  FakeRegistryReset();
  ReleaseTimeZoneCatalogue();
  SetZoneStorageRealloc(nullptr);
  FakeRegistryAddKey(kZonesPath);
}
