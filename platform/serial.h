// The serial channel to the access point's port: a table of port slots (one
// slot, number 0, in use), opened in overlapped mode at 115200 baud, with
// writes and reads that never wait longer than 20 ms per byte plus 60 ms.
// platform/serial_win32.cpp implements it; unit tests link a scripted access point.
#pragma once

#include <cstdint>

bool ComOpen(int32_t slot, const char* path);
void ComClose(int32_t slot);
bool ComPurge(int32_t slot);
bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes);
int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer);
