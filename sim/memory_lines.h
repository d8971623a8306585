// The watch's configuration memory lines 0x980..0x9AF and the faults of their replies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "protocol.h"

constexpr uint16_t kFirstMemoryLine = 0x980;
constexpr int kMemoryLineCount = 48;
constexpr int kMemoryLineSize = 16;
constexpr int kLinesPerRequest = 8;  // one 0x05 request asks for a group of eight lines

// Fills the lines with the default pattern, then from options.memoryFile if given.
bool MemoryInit(const SimOptions& options, std::string& why);

// The 16 bytes of a line (zeros outside 0x980..0x9AF).
void MemoryLine(uint16_t index, uint8_t out[kMemoryLineSize]);

// Starts a new link session: send counts and late lines are forgotten.
void MemorySessionReset();

// The line indexes to answer a 0x05 request with, in the order the replies go out, after the
// drop, duplicate, order and late faults.
std::vector<uint16_t> MemoryPlanReplies(const uint8_t request[kPacketSize]);
