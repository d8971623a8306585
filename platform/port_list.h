// The serial ports present on this machine: the seam discovery reads from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The present serial ports, in the setup API's order, each with its device
// description (empty when it could not be read). platform/port_list_win32.cpp
// implements it; unit tests link a scripted list.
bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames);
