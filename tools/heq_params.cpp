#include "tools/heq_params.h"

#include <cstring>

#include "sync/requests.h"

const HeqField kHeqFields[kHeqFieldCount] = {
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

bool DiffersFrom(const HeqParams& params, const HeqParams& other) {
  return memcmp(&params, &other, sizeof(HeqParams)) != 0;
}

namespace {

HeqExtra1Fields Extra1Of(const HeqParams& params) {
  HeqExtra1Fields fields;
  fields.heqTempOffset = params.heq_temp_offset;
  fields.heqA = params.heq_a;
  fields.heqB = params.heq_b;
  fields.heqC = params.heq_c;
  fields.inhibitionCorrection = params.inhibition_correction;
  return fields;
}

constexpr int kT2bPos = 12;
constexpr int kT2a5Pos = 14;
constexpr int kTcFlagsPos = 16;

}  // namespace

void FillHeqFromReplies(const uint8_t* extra1Reply, const uint8_t* extra2Reply, HeqParams& params) {
  HeqExtra1Fields fields = ReadHeqExtra1(extra1Reply);
  params.heq_a = fields.heqA;
  params.heq_b = fields.heqB;
  params.heq_c = fields.heqC;
  params.heq_temp_offset = fields.heqTempOffset;
  params.inhibition_correction = fields.inhibitionCorrection;
  params.TC_flags = ReadU8(extra2Reply, kTcFlagsPos);
  params.T2_b = ReadS16(extra2Reply, kT2bPos);
  params.T2_a5 = ReadS16(extra2Reply, kT2a5Pos);
}

void BuildHeqExtra1Write(const HeqParams& params, uint8_t* packet) {
  BuildSetExtra1(Extra1Of(params), packet);
}

void BuildHeqExtra2Write(const HeqParams& params, uint8_t* packet) {
  BuildSetExtra2Heq(params.T2_b, params.T2_a5, params.TC_flags, packet);
}

void BuildHeqStoreOrReset(uint8_t action, const HeqParams& params, uint8_t* packet) {
  BuildStoreOrReset(action, Extra1Of(params), packet);
}

bool HeqExtra1Matches(const uint8_t* reply, const HeqParams& params) {
  HeqExtra1Fields got = ReadHeqExtra1(reply);
  return got.heqTempOffset == params.heq_temp_offset && got.heqA == params.heq_a &&
         got.heqB == params.heq_b && got.heqC == params.heq_c &&
         got.inhibitionCorrection == params.inhibition_correction;
}

bool HeqExtra2Matches(const uint8_t* reply, const HeqParams& params) {
  return ReadS16(reply, kT2bPos) == params.T2_b && ReadS16(reply, kT2a5Pos) == params.T2_a5 &&
         ReadU8(reply, kTcFlagsPos) == params.TC_flags;
}
