// A serial port's number from its registry name "COMn".
#include "platform/portable/port_name.h"

#include "platform/portable/text.h"

namespace {

constexpr uint32_t kLargestPortNumber = 0x7FFFFFFF;

}  // namespace

bool ParseComPortName(const char* name, uint32_t& number) {
  if (!name) return false;
  if (AsciiUpper(name[0]) != 'C' || AsciiUpper(name[1]) != 'O' || AsciiUpper(name[2]) != 'M') {
    return false;
  }
  const char* digits = name + 3;
  if (!*digits) return false;
  uint32_t value = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    uint32_t digit = static_cast<uint32_t>(*p - '0');
    // Too large for a port number: not a port (no wrap-around).
    if (value > (kLargestPortNumber - digit) / 10) return false;
    value = value * 10 + digit;
  }
  number = value;
  return true;
}
