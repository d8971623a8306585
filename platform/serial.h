// The serial channel to the access point's port: a table of port slots (one
// slot, number 0, in use) at 115200 baud. A write or read of n bytes gives up
// after 20 * n + 40 ms, the time-out the Windows driver is given; the Win32
// side's own wait for the driver ends at 20 * n + 60 ms, and on POSIX systems
// a stop signal ends it early. platform/win32/serial.cpp (overlapped I/O) and
// platform/posix/serial.cpp (termios) implement it; unit tests link a
// scripted access point (tests/fakes/fake_access_point.h).
//
// A device that hangs up (unplugged) fails the call that meets it and every
// later write, read and purge of the slot at once, until the next ComOpen, and
// asks for a stop (platform/portable/stop.h, StopCause::kDeviceGone) so that the run's
// waits end.
#pragma once

#include <cstdint>
#include <string>

bool ComOpen(int32_t slot, const char* path);
void ComClose(int32_t slot);
// Drops what was received and not yet read, and ends a read or write still
// pending. The POSIX side drops output still queued only after a write that
// did not complete, so that a frame written whole is never cut.
bool ComPurge(int32_t slot);
// Drops what was received and not yet read, and nothing else: for just before
// a write, so that its reply is not preceded by a late one.
bool ComPurgeInput(int32_t slot);
bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes);
int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer);

// The device path ComOpen takes for a port the user named with port=: on
// Windows "COM7" (any letter case) becomes "\\.\COM7" and any other name,
// such as "\\.\COM12", is kept; elsewhere the path is kept as given.
std::string SerialDevicePath(const std::string& name);

// Why the last ComOpen of the slot failed, in words for the user: the port and
// the system's reason ("/dev/ttyACM0: Permission denied. ..."), or nullptr
// when there is nothing to add to "not found".
const char* ComOpenProblem(int32_t slot);
