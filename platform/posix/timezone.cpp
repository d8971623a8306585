// POSIX side of the seam: the zone in force as GetTimeZoneInformation gives
// it, named after its Windows zone so that the names agree with the "Std"
// and "Dlt" values of the zone catalogue (platform/posix/registry.cpp).
#include <cstring>
#include <string>

#include "platform/os.h"
#include "platform/posix/zone_source.h"

namespace {

// ASCII (Windows zone IDs and IANA IDs are) into a 32-unit name field: at most
// 31 units and the terminator, the rest zeroed.
void SetName(char16_t (&field)[32], const std::string& name) {
  memset(field, 0, sizeof field);
  for (size_t i = 0; i < name.size() && i < 31; ++i)
    field[i] = static_cast<char16_t>(static_cast<unsigned char>(name[i]));
}

}  // namespace

uint32_t OsGetTimeZoneInformation(OsTimeZoneInformation* out) {
  const HostZone host = CurrentHostZone();
  memset(out, 0, sizeof *out);
  out->Bias = host.tzi.Bias;
  out->StandardBias = host.tzi.StandardBias;
  out->DaylightBias = host.tzi.DaylightBias;
  out->StandardDate = host.tzi.StandardDate;
  out->DaylightDate = host.tzi.DaylightDate;
  // A zone CLDR maps to no Windows zone keeps its IANA name, which no row or
  // catalogue name matches; its rules may still.
  const std::string standard = host.windowsId.empty() ? host.ianaId : host.windowsId;
  SetName(out->StandardName, standard);
  SetName(out->DaylightName, host.windowsId.empty() ? host.ianaId : DaylightNameOf(standard));
  if (out->StandardDate.wMonth == 0) return OS_TIME_ZONE_ID_UNKNOWN;
  return host.daylightNow ? OS_TIME_ZONE_ID_DAYLIGHT : OS_TIME_ZONE_ID_STANDARD;
}
