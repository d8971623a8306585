// The serial channel to the access point's port: a table of port slots (one
// slot, number 0, in use), opened in overlapped mode at 115200 baud, with
// writes and reads that never wait longer than 20 ms per byte plus 60 ms.
// platform/serial_win32.cpp implements it; unit tests link a scripted access point.
#pragma once

#include <cstdint>
#include <string>

bool ComOpen(int32_t slot, const char* path);
void ComClose(int32_t slot);
bool ComPurge(int32_t slot);
bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes);
int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer);

// The device path ComOpen takes for a port the user named with port=: on
// Windows "COM7" (any letter case) becomes "\\.\COM7" and any other name,
// such as "\\.\COM12", is kept; elsewhere the path is kept as given.
std::string SerialDevicePath(const std::string& name);

// Why the last ComOpen of the slot failed, in words for the user ("... is busy:
// another program holds it"), or nullptr when there is nothing to add to
// "not found".
const char* ComOpenProblem(int32_t slot);
