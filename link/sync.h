// Sync transport: 19-byte packets to and from the watch through the access
// point (commands 0x30 to 0x33), and the retrying request-and-reply exchange.
#pragma once

#include <cstdint>

#include "link/rux.h"

constexpr int kSyncPacketSize = 19;

// Visible to the tools, not exported.
bool RUX_SYNC_SendPacket(const uint8_t* packet);

// Sends `request`, polls the buffer status up to 150 times at 10 ms, reads the
// reply into `reply` and checks its byte 18 against `expectedTag` (0: any);
// `retries` further attempts. Returns the success flag of the last access
// point operation; callers count the exchange done only when it returns true
// and `bufferStatus` is 1.
bool SyncExchange(uint16_t& bufferStatus, const uint8_t* request, uint8_t* reply, int32_t retries,
                  uint8_t expectedTag);
