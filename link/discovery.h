// Discovery of the access point's serial port by its device description:
// RUX_GetCOM (link/rux.h) in discovery.cpp. Declared here, the check it makes
// of a port's number text, for the tests.
#pragma once

// True when the text is not empty and holds only the digits 0 to 9.
bool IsDecimalDigits(const char* text);
