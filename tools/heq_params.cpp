/*
 * Describes the eight HEQ fields of HeqParams in one table (INI key, width, signedness, default,
 * byte offset) and reads or writes any field by its offset through memcpy, so callers can loop
 * over fields instead of naming them. Block writes and block reads are passed on to the builders
 * and readers of sync/requests.h. The match checks copy the record, lay the reply's block over the
 * copy, and compare every byte.
 */
#include "tools/heq_params.h"

#include <cstring>

#include "sync/requests.h"

const HeqField kHeqFields[kHeqFieldCount] = {
    // INI key, width in bytes, signed, INI default, place in HeqParams
    {"heq_a", 4, true, 0, offsetof(HeqParams, heq_a)},
    {"heq_b", 4, true, 0, offsetof(HeqParams, heq_b)},
    {"heq_c", 4, true, 0, offsetof(HeqParams, heq_c)},
    {"heq_temp_offset", 2, true, 0, offsetof(HeqParams, heq_temp_offset)},
    {"inhibition_correction", 1, true, 0, offsetof(HeqParams, inhibition_correction)},
    {"TC_flags", 1, false, 128, offsetof(HeqParams, TC_flags)},
    {"T2_b", 2, true, 0, offsetof(HeqParams, T2_b)},
    {"T2_a5", 2, true, 0, offsetof(HeqParams, T2_a5)},
};

int32_t HeqFieldValue(const HeqParams& params, int field) {
  const HeqField& f = kHeqFields[field];
  const unsigned char* place = reinterpret_cast<const unsigned char*>(&params) + f.offset;
  // Only widths 1 and 2 are widened by signedness: TC_flags byte 0x80 gives 128,
  // inhibition_correction byte 0x80 gives -128. Width 4, or any other width, returns the raw 32
  // bits as int32_t.
  switch (f.width) {
    case 1: {
      uint8_t v;
      memcpy(&v, place, 1);
      return f.isSigned ? static_cast<int32_t>(static_cast<int8_t>(v)) : static_cast<int32_t>(v);
    }
    case 2: {
      uint16_t v;
      memcpy(&v, place, 2);
      return f.isSigned ? static_cast<int32_t>(static_cast<int16_t>(v)) : static_cast<int32_t>(v);
    }
    default: {
      int32_t v;
      memcpy(&v, place, 4);
      return v;
    }
  }
}

// Truncates to the field's width: bits 0xFFFFFF80 stored in an 8-bit field leave 0x80, which reads
// back as -128 if signed or 128 if unsigned.
void SetHeqFieldBits(HeqParams& params, int field, uint32_t bits) {
  const HeqField& f = kHeqFields[field];
  unsigned char* place = reinterpret_cast<unsigned char*>(&params) + f.offset;
  if (f.width == 1) {
    uint8_t v = static_cast<uint8_t>(bits);
    memcpy(place, &v, 1);
  } else if (f.width == 2) {
    uint16_t v = static_cast<uint16_t>(bits);
    memcpy(place, &v, 2);
  } else {
    memcpy(place, &bits, 4);
  }
}

// Compares raw bytes, not field values.
bool DiffersFrom(const HeqParams& params, const HeqParams& other) {
  return memcmp(&params, &other, sizeof(HeqParams)) != 0;
}

void FillHeqFromReplies(const uint8_t* extra1Reply, const uint8_t* extra2Reply, HeqParams& params) {
  ReadHeqExtra1(extra1Reply, params);
  ReadHeqExtra2(extra2Reply, params);
}

void BuildHeqExtra1Write(const HeqParams& params, uint8_t* packet) {
  BuildSetExtra1(params, packet);
}

void BuildHeqExtra2Write(const HeqParams& params, uint8_t* packet) {
  // The extra2 write carries only these three fields.
  BuildSetExtra2Heq(params.T2_b, params.T2_a5, params.TC_flags, packet);
}

void BuildHeqStoreOrReset(uint8_t action, const HeqParams& params, uint8_t* packet) {
  BuildStoreOrReset(action, params, packet);
}

// A reply matches when reading its block's fields over `params` changes nothing.
bool HeqExtra1Matches(const uint8_t* reply, const HeqParams& params) {
  // Starting from `params` keeps the fields outside this block equal, so only a block field that
  // the reply changed makes the records differ.
  HeqParams got = params;
  ReadHeqExtra1(reply, got);
  return !DiffersFrom(got, params);
}

bool HeqExtra2Matches(const uint8_t* reply, const HeqParams& params) {
  HeqParams got = params;
  ReadHeqExtra2(reply, got);
  return !DiffersFrom(got, params);
}
