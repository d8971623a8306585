// Finding the access point among the present serial ports by its device
// description.
#include "link/discovery.h"

#include <cstring>
#include <string>
#include <vector>

#include "link/port_name.h"
#include "link/rux.h"

namespace {

constexpr const char* kAccessPointDescription = "TI CC1111 Low-Power RF to USB CDC Serial Port";
constexpr uint32_t kLargestPortNumber = 0x7FFFFFFF;
constexpr uint32_t kLargestReportablePort = 255;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool IsDecimalDigits(const char* text) {
  if (!text || !*text) return false;
  for (; *text; ++text) {
    if (!IsDigit(*text)) return false;
  }
  return true;
}

bool ParseComPortName(const char* name, uint32_t& number) {
  if (!name) return false;
  if (Upper(name[0]) != 'C' || Upper(name[1]) != 'O' || Upper(name[2]) != 'M') return false;
  const char* digits = name + 3;
  if (!IsDecimalDigits(digits)) return false;
  uint32_t value = 0;
  for (const char* p = digits; *p; ++p) {
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    // Too large for a port number: not a port (no wrap-around).
    if (value > (kLargestPortNumber - digit) / 10) return false;
    value = value * 10 + digit;
  }
  number = value;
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
