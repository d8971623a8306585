// The Windows zones from ICU's CLDR data: see platform/posix/zone_source.h.
#include "platform/posix/zone_source.h"

#include "platform/portable/gmt_offset.h"

#include <stdlib.h>
#include <strings.h>
#include <unicode/basictz.h>
#include <unicode/calendar.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>
#include <unicode/tzrule.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int32_t kMsPerMinute = 60000;
constexpr int32_t kMsPerDay = 86400000;
constexpr int kIdUnits = 128;

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::unique_ptr<icu::BasicTimeZone> OpenZone(const std::string& ianaId) {
  icu::UnicodeString id = icu::UnicodeString::fromUTF8(ianaId);
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
  // An unknown ID comes back as the "Etc/Unknown" zone.
  if (zone == nullptr || *zone == icu::TimeZone::getUnknown()) return nullptr;
  auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
  if (basic == nullptr) return nullptr;
  zone.release();
  return std::unique_ptr<icu::BasicTimeZone>(basic);
}

// Wall-clock time of day into the date's time fields; a time outside the day
// is held at its edge (the relative form cannot move to another day).
void SetTimeOfDay(int64_t ms, OsSystemTime* date) {
  if (ms < 0) ms = 0;
  if (ms >= kMsPerDay) ms = kMsPerDay - 1;
  date->wHour = static_cast<uint16_t>(ms / 3600000);
  date->wMinute = static_cast<uint16_t>(ms / kMsPerMinute % 60);
  date->wSecond = static_cast<uint16_t>(ms / 1000 % 60);
  date->wMilliseconds = static_cast<uint16_t>(ms % 1000);
}

// The change into the rule's time in the relative form, or false when the
// rule is not a weekday of a week of the month. fromRawMs and fromSavingsMs
// are the offset in force before the change.
bool RelativeDate(const icu::AnnualTimeZoneRule& rule, int32_t fromRawMs, int32_t fromSavingsMs,
                  OsSystemTime* date) {
  *date = OsSystemTime{};
  const icu::DateTimeRule* when = rule.getRule();
  if (when->getDateRuleType() != icu::DateTimeRule::DOW) return false;
  int64_t ms = when->getRuleMillisInDay();
  if (when->getTimeRuleType() == icu::DateTimeRule::STANDARD_TIME) ms += fromSavingsMs;
  if (when->getTimeRuleType() == icu::DateTimeRule::UTC_TIME) ms += fromRawMs + fromSavingsMs;
  date->wMonth = static_cast<uint16_t>(when->getRuleMonth() + 1);
  date->wDayOfWeek = static_cast<uint16_t>(when->getRuleDayOfWeek() - 1);
  const int32_t week = when->getRuleWeekInMonth();
  date->wDay = static_cast<uint16_t>(week < 0 || week > 5 ? 5 : week);  // -1: the last
  SetTimeOfDay(ms, date);
  return true;
}

bool RulesOf(const icu::BasicTimeZone& zone, double whenMs, ZoneRules* rules) {
  memset(rules, 0, sizeof *rules);
  UErrorCode status = U_ZERO_ERROR;
  icu::InitialTimeZoneRule* initial = nullptr;
  icu::AnnualTimeZoneRule* standard = nullptr;
  icu::AnnualTimeZoneRule* daylight = nullptr;
  zone.getSimpleRulesNear(whenMs, initial, standard, daylight, status);
  std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownStandard(standard);
  std::unique_ptr<icu::AnnualTimeZoneRule> ownDaylight(daylight);
  if (U_FAILURE(status) || initial == nullptr) return false;
  // Each change is written in the wall-clock time of the offset it ends.
  if (standard != nullptr && daylight != nullptr &&
      RelativeDate(*standard, daylight->getRawOffset(), daylight->getDSTSavings(),
                   &rules->StandardDate) &&
      RelativeDate(*daylight, standard->getRawOffset(), standard->getDSTSavings(),
                   &rules->DaylightDate)) {
    rules->Bias = -standard->getRawOffset() / kMsPerMinute;
    rules->StandardBias = -standard->getDSTSavings() / kMsPerMinute;
    rules->DaylightBias = -daylight->getDSTSavings() / kMsPerMinute;
    return true;
  }
  // No change of offset within about a year: one offset all year round.
  memset(rules, 0, sizeof *rules);
  rules->Bias = -(initial->getRawOffset() + initial->getDSTSavings()) / kMsPerMinute;
  return true;
}

std::string DisplayOf(const icu::BasicTimeZone& zone, const std::string& ianaId, int32_t bias) {
  icu::UnicodeString name;
  zone.getDisplayName(false, icu::TimeZone::LONG_GENERIC, icu::Locale::getEnglish(), name);
  char offset[48];
  FormatGmtOffset(-static_cast<long long>(bias), offset,
                  sizeof offset);  // east of GMT is a negative bias
  return std::string(offset) + " " + Utf8(name) + " (" + ianaId + ")";
}

// The Windows IDs: the keys of the "mapTimezones" table of ICU's
// "windowsZones" resource, CLDR's windowsZones mapping.
std::vector<std::string> WindowsZoneIds() {
  std::vector<std::string> ids;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_openDirect(nullptr, "windowsZones", &status);
  UResourceBundle* map = ures_getByKey(bundle, "mapTimezones", nullptr, &status);
  while (U_SUCCESS(status) && ures_hasNext(map)) {
    UResourceBundle* zone = ures_getNextResource(map, nullptr, &status);
    if (U_SUCCESS(status) && ures_getKey(zone) != nullptr) ids.push_back(ures_getKey(zone));
    ures_close(zone);
  }
  ures_close(map);
  ures_close(bundle);
  return ids;
}

std::string IanaZoneOf(const std::string& windowsId) {
  icu::UnicodeString id = icu::UnicodeString::fromUTF8(windowsId);
  UChar zone[kIdUnits];
  UErrorCode status = U_ZERO_ERROR;
  // No region: the zone of territory 001.
  const int32_t length =
      ucal_getTimeZoneIDForWindowsID(id.getBuffer(), id.length(), nullptr, zone, kIdUnits, &status);
  if (U_FAILURE(status) || length <= 0 || length >= kIdUnits) return "";
  return Utf8(icu::UnicodeString(zone, length));
}

std::vector<WindowsZone> BuildWindowsZones() {
  std::vector<WindowsZone> zones;
  const double now = icu::Calendar::getNow();
  for (const std::string& id : WindowsZoneIds()) {
    WindowsZone zone;
    zone.id = id;
    zone.ianaId = IanaZoneOf(id);
    std::unique_ptr<icu::BasicTimeZone> icuZone = OpenZone(zone.ianaId);
    if (icuZone == nullptr || !RulesOf(*icuZone, now, &zone.rules)) continue;
    zone.display = DisplayOf(*icuZone, zone.ianaId, zone.rules.Bias);
    zones.push_back(zone);
  }
  // Windows lists its zones in alphabetical order without regard to case.
  std::sort(zones.begin(), zones.end(), [](const WindowsZone& a, const WindowsZone& b) {
    return strcasecmp(a.id.c_str(), b.id.c_str()) < 0;
  });
  return zones;
}

}  // namespace

bool IanaZoneRules(const std::string& ianaId, double whenMs, ZoneRules* rules) {
  std::unique_ptr<icu::BasicTimeZone> zone = OpenZone(ianaId);
  return zone != nullptr && RulesOf(*zone, whenMs, rules);
}

const std::vector<WindowsZone>& WindowsZones() {
  static const std::vector<WindowsZone> zones = BuildWindowsZones();
  return zones;
}

std::string WindowsZoneIdOf(const std::string& ianaId) {
  icu::UnicodeString id = icu::UnicodeString::fromUTF8(ianaId);
  UChar windows[kIdUnits];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucal_getWindowsTimeZoneID(id.getBuffer(), id.length(), windows, kIdUnits, &status);
  if (U_FAILURE(status) || length <= 0 || length >= kIdUnits) return "";
  return Utf8(icu::UnicodeString(windows, length));
}

void CopyAsUtf16(const std::string& text, char16_t* field, size_t units) {
  if (units == 0) return;
  const icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
  const int32_t kept = std::min<int32_t>(wide.length(), static_cast<int32_t>(units - 1));
  wide.extract(0, kept, field, 0);
  field[kept] = 0;
}

std::string DaylightNameOf(const std::string& windowsId) {
  static const char kStandard[] = "Standard Time";
  const size_t at = windowsId.rfind(kStandard);
  if (at == std::string::npos) return windowsId;
  return windowsId.substr(0, at) + "Daylight Time" + windowsId.substr(at + sizeof kStandard - 1);
}

namespace {

// Whether ICU's zone has the C library's offsets now and half a year on. It
// has not when TZ holds a rule string ICU cannot read ("CET-1CEST": ICU falls
// back to the system's zone) or when ICU's copy of the zone data is older.
bool SameOffsetsAsCLibrary(const icu::TimeZone& zone, time_t now) {
  constexpr time_t kHalfYear = 182 * 86400;
  for (time_t t : {now, now + kHalfYear}) {
    struct tm local;
    int32_t raw = 0;
    int32_t savings = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(t) * 1000.0, false, raw, savings, status);
    if (U_FAILURE(status) || localtime_r(&t, &local) == nullptr ||
        (raw + savings) / 1000 != local.tm_gmtoff)
      return false;
  }
  return true;
}

}  // namespace

HostZone CurrentHostZone() {
  HostZone host{};
  const time_t now = time(nullptr);
  LocalZoneRules(now, &host.rules, &host.daylightNow);  // also reads TZ afresh
  // Detected afresh on every call, so a changed TZ counts as it does for the
  // C library's local time.
  std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
  if (detected == nullptr || *detected == icu::TimeZone::getUnknown()) {
    detected.reset(icu::TimeZone::createTimeZone(icu::UnicodeString("Etc/UTC")));
  }
  icu::UnicodeString id;
  host.ianaId = Utf8(detected->getID(id));
  if (SameOffsetsAsCLibrary(*detected, now)) {
    host.windowsId = WindowsZoneIdOf(host.ianaId);
  } else {
    // The name would not describe the local time: no Windows zone, and the
    // zone named as TZ names it, so that only the rules can match.
    const char* tz = getenv("TZ");
    if (tz != nullptr && *tz != '\0') host.ianaId = tz;
  }
  return host;
}
