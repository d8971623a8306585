// Discovery of the access point's serial port.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The present serial ports, in the setup API's order, each with its device
// description (empty when it could not be read). link/discovery_win32.cpp
// implements it; unit tests link a scripted list.
bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames);

// True when the text is not empty and holds only the digits 0 to 9.
bool IsDecimalDigits(const char* text);
