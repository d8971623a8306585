// The values of orv2sim's options: what the option table's handlers parse, each a whole text
// (an item of a comma-separated list) parsed into a value or added to the settings. False when
// the text is not one; the option's handler then reports the value as bad.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "options.h"
#include "protocol.h"

// A code of the access point's command table.
bool IsApCode(long long code);

// An integer (decimal or 0x-hexadecimal) within low..high.
bool ParseRangedInteger(const std::string& text, long long low, long long high, long long& value);

// "N", "N-" or "N-M", numbers from 1.
bool ParseNumberRange(const std::string& text, NumberRange& range);

// One access point fault item: CODE[=VALUE][@SEL]; CODE "any" counts every frame.
bool ParseApFaultItem(const std::string& item, ApFaultKind kind, SimOptions& options);

// One late watch reply item: CODE=MS[@SEL].
bool ParseLateReplyItem(const std::string& item, SimOptions& options);

// A write by name or code, as bits of 1 << WriteKind: "time", "tempoff", "heq1", "zone", "heq2",
// 0x50 (time and temperature offset), 0x51 (heq1), 0x52 (zone and heq2), "all".
bool ParseWriteKinds(const std::string& text, unsigned& bits);

// "none", "ack" or "block".
bool ParseWriteReply(const std::string& text, WriteReply& reply);

// The watch answers the writes of kinds (bits 1 << WriteKind) with reply.
void SetWriteReply(unsigned kinds, WriteReply reply, SimOptions& options);

// CODE=COUNT items for the watch's request codes lowCode..highCode.
bool ParseCodeCount(const std::string& item, int lowCode, int highCode,
                    std::map<int, long long>& table);

// One --silent-first item: CODE=COUNT.
bool ParseSilentFirstItem(const std::string& item, SimOptions& options);

// "G:L[:S]" with '*' for any; for kMemOrder "G:S:DIGITS".
bool ParseMemFaultItem(const std::string& item, MemFaultKind kind, SimOptions& options);

// A block's 18 or 19 hex bytes (its tag byte is set later).
bool ParseBlock(const std::string& text, uint8_t block[kPacketSize]);
