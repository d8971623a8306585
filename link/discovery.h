// Discovery of the access point's serial port.
#pragma once

// True when the text is not empty and holds only the digits 0 to 9.
bool IsDecimalDigits(const char* text);
