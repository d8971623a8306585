// The watch in sync mode, behind the access point: requests arrive after the radio delay,
// replies go back to the access point's queue after the return delay.
#pragma once

#include <cstdint>
#include <string>

#include "options.h"
#include "protocol.h"

bool WatchInit(const SimOptions& options, std::string& why);

// The access point started its radio link (a new link session) / stopped it.
void WatchLinkStarted(uint32_t session);
void WatchLinkStopped();

// A packet the access point sends over the radio (command 0x31).
void WatchRadioFromPc(uint32_t session, const uint8_t packet[kPacketSize]);

// Logs the clock's starting error.
void WatchLogStart();

// Logs "TRUTH final <ms>".
void WatchLogFinalTruth();
