// The pseudo-terminal that stands for the access point's serial port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Creates the pseudo-terminal (raw, 115200 8N1), keeps a descriptor of its slave open so the
// PC side can close and reopen it, and links linkPath (if not empty) to the slave. A linkPath
// that leads to another live simulator's port is refused.
bool PtyCreate(const std::string& linkPath, std::string& slavePath, std::string& why);

// The master descriptor to poll, -1 once closed.
int PtyMasterFd();

// Reads what the PC wrote: bytes read, 0 when nothing is waiting, -1 on a port error.
long PtyRead(uint8_t* buffer, size_t capacity);

// Writes a reply whole; false when it could not be written.
bool PtyWrite(const uint8_t* bytes, size_t count);

// Bytes written to the PC that it has not read yet (0 when unknown).
int PtyUnreadByPc();

// Closes both descriptors and removes the link if it still points to this slave.
void PtyClose();
