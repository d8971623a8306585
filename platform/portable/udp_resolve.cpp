// UdpResolve (platform/udp.h) over the side's name look-up
// (platform/name_lookup.h): the same bound, stop and messages on every
// system, and the ones the unit tests run on their double of the look-up.
#include <algorithm>
#include <string>

#include "platform/name_lookup.h"
#include "platform/portable/stop.h"
#include "platform/udp.h"

namespace {

// Waits are cut into slices so that a stop request ends them soon.
constexpr uint32_t kSliceMs = 50;

}  // namespace

bool UdpResolve(const std::string& host, uint16_t port, uint32_t timeoutMs, UdpAddress* out,
                std::string& why) {
  NameLookUp* lookUp = StartNameLookUp(host, why);
  if (lookUp == nullptr) return false;
  bool finished = false;
  for (uint32_t waited = 0; !finished && !StopRequested() && waited < timeoutMs;) {
    const uint32_t slice = std::min(kSliceMs, timeoutMs - waited);
    finished = NameLookUpFinished(lookUp, slice);
    waited += slice;
  }
  bool resolved = false;
  if (!finished) {
    why = StopRequested() ? "stopped" : "no answer within " + std::to_string(timeoutMs) + " ms";
  } else if (NameLookUpAddress(lookUp, *out, why)) {
    out->port = port;
    resolved = true;
  }
  EndNameLookUp(lookUp);
  return resolved;
}
