// What the Win32 serial channel applies to the access point's port at every
// open, as functions of their own so that a Windows test program can show
// exactly what ComOpen passes to the system (tests/e2e/windows_programs/serialsettings.cpp).
#pragma once

#include <windows.h>

#include <cstdint>

// 115200 baud, 8 data bits, no parity, one stop bit, no hardware or software
// flow control, DTR and RTS raised while open; every other member of `dcb`
// (its length, the reserved words, the spare flag bits) is left as read.
void ComApplyLineSettings(DCB& dcb);
// No interval time-out; reads and writes 20 ms per byte + 40 ms.
COMMTIMEOUTS ComTimeouts();
// EV_RXCHAR | EV_TXEMPTY | EV_BREAK | EV_ERR (0xC5).
DWORD ComEventMask();
// Driver queues of 2048 bytes each way.
DWORD ComQueueSize();
// How long a write or read of `count` bytes is waited for: 20 * count + 60 ms.
DWORD ComWaitBoundMs(int32_t count);
