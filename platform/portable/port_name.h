// Reading a serial port's number from its registry name "COMn".
#pragma once

#include <cstdint>

// True when `name` is "COM" in any letter case followed by decimal digits only,
// and the number fits a signed 32-bit value; then `number` receives it.
// `name` must be zero-terminated.
bool ParseComPortName(const char* name, uint32_t& number);
