// POSIX side: what the serial channel (platform/posix/serial.cpp) undoes when
// the program ends without closing the port: at exit (registered by the open),
// and where the exit handlers do not run (a signal's immediate or default end).
#pragma once

// Clears the exclusive-open flag the open port set: a pseudo-terminal or a
// device whose other side stays open keeps the flag after the process ends,
// and every later open by an ordinary user would find the port busy. Safe in
// a signal handler (an atomic load and an ioctl).
void ReleaseSerialExclusiveNow();
