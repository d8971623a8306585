// The USB access point: answers command frames, relays sync packets, queues watch replies.
#pragma once

#include <cstdint>

#include "options.h"
#include "protocol.h"

void ApInit(const SimOptions& options);

// Handles the complete frames waiting in the frame parser, unless a delayed reply holds the
// access point (it handles one frame at a time).
void ApProcessInput();

bool ApBusy();

// A watch reply reaching the access point; kept only while the link session that carried its
// request still runs and the queue has room.
void ApDeliverWatchReply(uint32_t session, const uint8_t packet[kPacketSize]);
