// A server's name looked up beside the caller, so that a resolver that hangs
// costs the caller only its own bound. Each side runs the system's look-up on
// a thread of its own (platform/posix/udp.cpp, platform/win32/udp.cpp); the
// unit tests' double answers on the virtual clock (tests/fakes/fake_udp.cpp).
// UdpResolve (platform/udp.h), the wait for it in slices that a stop request
// ends, is written once over these steps: platform/portable/udp_resolve.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "platform/udp.h"

struct NameLookUp;  // each side's own

// Starts looking up `host` (a name or a literal); nullptr, with the reason in
// why, when it cannot start.
NameLookUp* StartNameLookUp(const std::string& host, std::string& why);

// Waits at most waitMs for the look-up to finish; true once it has.
bool NameLookUpFinished(NameLookUp* lookUp, uint32_t waitMs);

// Once finished: the first IPv4 or IPv6 address found (port 0), or false with
// the system's reason.
bool NameLookUpAddress(NameLookUp* lookUp, UdpAddress& address, std::string& why);

// Lets go of the look-up; one still running finishes on its own.
void EndNameLookUp(NameLookUp* lookUp);
