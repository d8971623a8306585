// POSIX side: what the serial channel (platform/posix/serial.cpp) undoes when
// the program ends at once, from a signal handler, without closing the port.
#pragma once

// Clears the exclusive-open flag the open port set: a pseudo-terminal or a
// device whose other side stays open keeps the flag after the process ends,
// and every later open by an ordinary user would find the port busy. Safe in
// a signal handler (an atomic load and an ioctl).
void ReleaseSerialExclusiveNow();
