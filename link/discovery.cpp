// Finding the access point among the present serial ports by its device
// description.
#include "link/discovery.h"

#include <cstring>
#include <string>
#include <vector>

#include "link/rux.h"
#include "platform/port_list.h"

namespace {

constexpr const char* kAccessPointDescription = "TI CC1111 Low-Power RF to USB CDC Serial Port";
constexpr uint32_t kLargestReportablePort = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsDecimalDigits(const char* text) {
  if (!text || !*text) return false;
  for (; *text; ++text) {
    if (!IsDigit(*text)) return false;
  }
  return true;
}

RUX_API bool RUX_GetCOM(uint8_t& port) {
  std::vector<uint32_t> ports;
  std::vector<std::string> descriptions;
  if (!ListSerialPorts(ports, descriptions)) return false;
  const size_t count = ports.size() < descriptions.size() ? ports.size() : descriptions.size();
  for (size_t i = 0; i < count; ++i) {
    if (descriptions[i] != kAccessPointDescription) continue;
    // The result has 8 bits: the low byte of a larger number would name
    // another device, so such a port is passed over.
    if (ports[i] > kLargestReportablePort) continue;
    port = static_cast<uint8_t>(ports[i]);
    return true;
  }
  return false;
}
