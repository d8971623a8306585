// The reply orv2ntpsim makes to one request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ntp_options.h"

// The system clock (CLOCK_REALTIME) in nanoseconds since 1970.
int64_t SystemNowNs();

// The reply to request (48 bytes or more) received at receivedNs, with fault; its length (0:
// none). Its transmit timestamp is taken last, so that the caller holds the reply right after,
// unless --claim-hold-ms sets it.
size_t MakeReply(const NtpSimOptions& options, NtpSimFault fault, const uint8_t* request,
                 int64_t receivedNs, uint8_t reply[48]);
