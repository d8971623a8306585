// The eight HEQ parameters (HeqParams, sync/requests.h) as the HEQ parameter
// tool handles them: read from its INI file (NEW) and from the watch's blocks
// extra1 and extra2 (OLD), field by field through a table, written and
// verified block by block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sync/requests.h"

// One field of the record: its INI key (also its name in the table), its
// width in bytes, whether its type is signed, its INI default and its place.
struct HeqField {
  const char* key;
  int width;
  bool isSigned;
  int32_t defaultValue;
  size_t offset;
};
constexpr int kHeqFieldCount = 8;
// In the order of the record.
extern const HeqField kHeqFields[kHeqFieldCount];

// The field widened to 32 bits from its own type (TC_flags 0..255,
// inhibition_correction -128..127).
int32_t HeqFieldValue(const HeqParams& params, int field);
// Stores the low bits of `bits` that the field's width holds.
void SetHeqFieldBits(HeqParams& params, int field, uint32_t bits);

// True when any of the 20 bytes differ.
bool DiffersFrom(const HeqParams& params, const HeqParams& other);

// OLD from the replies to 0x41 (extra1) and 0x42 (extra2).
void FillHeqFromReplies(const uint8_t* extra1Reply, const uint8_t* extra2Reply, HeqParams& params);

// The writes of NEW: 0x51 (extra1 fields, mask 0x3E, tag 165), 0x52 (T2_b,
// T2_a5, TC_flags, mask 0x1C, tag 197), 0x53 with `action` (1 flash, 0xA5
// reset; the extra1 fields, mask 0x04, tag 92).
void BuildHeqExtra1Write(const HeqParams& params, uint8_t* packet);
void BuildHeqExtra2Write(const HeqParams& params, uint8_t* packet);
void BuildHeqStoreOrReset(uint8_t action, const HeqParams& params, uint8_t* packet);

// Whether a read-back reply carries the fields of `params` that its block
// holds: extra1 bytes 2-16, or extra2 bytes 12-16.
bool HeqExtra1Matches(const uint8_t* reply, const HeqParams& params);
bool HeqExtra2Matches(const uint8_t* reply, const HeqParams& params);
