// Finds the access point's command frames (FF code len payload) in the bytes from the PC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol.h"

struct ApFrameIn {
  uint8_t bytes[kMaxFrameSize];
  size_t size;  // 3 + payload length
};

void ParserReset();

// Appends bytes from the PC (the buffer is bounded: the oldest bytes go to junk).
void ParserFeed(const uint8_t* bytes, size_t count, int64_t nowNs);

// Takes the next complete frame, dropping junk before it. False when none is complete yet.
bool ParserNextFrame(ApFrameIn& frame);

// A started frame whose bytes stopped arriving is dropped at this time; kNoDeadline when none.
int64_t ParserDeadline();

// When the bytes waiting stopped short of a frame more than 100 ms ago, drops the first one
// (as junk) and returns true; the caller then takes any frame that follows and calls again.
bool ParserExpire(int64_t nowNs);

// Logs the junk collected so far as one EVENT line.
void ParserFlushJunk();
