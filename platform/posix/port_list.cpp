// POSIX side of the numbered port list RUX_GetCOM reads: ports carry no
// Windows port numbers here, so it is empty (the access point is found by its
// USB descriptors instead, usb_port_list.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_list.h"

bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames) {
  ports.clear();
  sFriendlyNames.clear();
  return true;
}
