// The HEQ record: DiffersFrom decides whether anything is written to the
// watch, so a change in any byte of any field must count.
#include <gtest/gtest.h>

#include <cstring>

#include "sync/requests.h"
#include "tools/heq_params.h"

namespace {

// Every field is nonzero and several are negative, so a dropped or misplaced byte shows up;
// heq_c's four bytes 01 02 03 04 are all distinct, and -56 and 200 both have the byte 0xC8.
HeqParams Sample() {
  HeqParams p{};
  p.heq_a = -100000;
  p.heq_b = 200000;
  p.heq_c = 0x01020304;
  p.heq_temp_offset = -300;
  p.inhibition_correction = -56;
  p.TC_flags = 200;
  p.T2_b = -7;
  p.T2_a5 = 31000;
  return p;
}

TEST(HeqParamsTest, EqualRecordsDoNotDiffer) {
  HeqParams a = Sample();
  HeqParams b = Sample();
  EXPECT_FALSE(DiffersFrom(a, b));
  // Both argument orders are checked, so the comparison must be symmetric.
  EXPECT_FALSE(DiffersFrom(b, a));
}

TEST(HeqParamsTest, AChangeInAnyOfTheTwentyBytesDiffers) {
  // Each byte of the record is flipped in turn, once in its lowest bit and once in its highest. A
  // comparison that skips a field, or reads only part of one, misses at least one of these flips.
  for (size_t byte = 0; byte < sizeof(HeqParams); ++byte) {
    for (uint8_t bit : {0x01, 0x80}) {
      HeqParams a = Sample();
      HeqParams b = Sample();
      reinterpret_cast<uint8_t*>(&b)[byte] ^= bit;
      EXPECT_TRUE(DiffersFrom(a, b)) << "byte " << byte;
      EXPECT_TRUE(DiffersFrom(b, a)) << "byte " << byte;
    }
  }
}

// field indexes kHeqFields in record order, bits is the raw value handed to SetHeqFieldBits, and
// shown is what HeqFieldValue must then return once it is widened to int32_t.
struct WidenCase {
  int field;
  uint32_t bits;
  int32_t shown;
};

// Each value is cut to its field's own width and then sign- or zero-extended. For example, 70000
// is 0x11170, and heq_temp_offset keeps the low 16 bits 0x1170 = 4464. inhibition_correction keeps
// 200 = 0xC8 as -56, and TC_flags keeps only 0xFF of 0xFFFF and shows it as 255.
TEST(HeqParamsTest, FieldsWidenFromTheirOwnType) {
  // clang-format off
  const WidenCase cases[] = {
      {0, 0xFFFFFFFFu, -1},  {1, 0x80000000u, INT32_MIN}, {2, 0x7FFFFFFFu, INT32_MAX},
      {3, 0x1FFFFu, -1},     {3, 70000, 4464},            {4, 200, -56},
      {4, 0x7F, 127},        {5, 200, 200},               {5, 0xFFFF, 255},
      {6, 0x8000, -32768},   {7, 0x7FFF, 32767},
  };
  // clang-format on
  for (const WidenCase& c : cases) {
    HeqParams p = Sample();
    SetHeqFieldBits(p, c.field, c.bits);
    EXPECT_EQ(HeqFieldValue(p, c.field), c.shown) << kHeqFields[c.field].key << " " << c.bits;
    // Only the field itself changed.
    HeqParams q = Sample();
    // Writing the shown value back, for example -1 as 0xFFFFFFFF, must give the same record, so a
    // value read from the table can be stored again unchanged.
    SetHeqFieldBits(q, c.field, static_cast<uint32_t>(HeqFieldValue(p, c.field)));
    EXPECT_FALSE(DiffersFrom(p, q));
    // No other field moves, which catches a write that spills into a neighbouring byte.
    for (int other = 0; other < kHeqFieldCount; ++other) {
      if (other != c.field) {
        EXPECT_EQ(HeqFieldValue(p, other), HeqFieldValue(Sample(), other));
      }
    }
  }
}

TEST(HeqParamsTest, WritesCarryEachFieldAtItsPosition) {
  const HeqParams p = Sample();
  uint8_t packet[kSyncPacketSize];

  // The extra1 block is opcode 0x51 with byte 1 zero. The offset is little-endian at 2-3, followed
  // by heq_a, heq_b and heq_c as 32-bit values at 4, 8 and 12, and inhibition_correction at 16.
  BuildHeqExtra1Write(p, packet);
  EXPECT_EQ(packet[0], 0x51);
  EXPECT_EQ(packet[1], 0);
  EXPECT_EQ(ReadS16(packet, 2), -300);
  EXPECT_EQ(ReadS32(packet, 4), -100000);
  EXPECT_EQ(ReadS32(packet, 8), 200000);
  EXPECT_EQ(ReadS32(packet, 12), 0x01020304);
  EXPECT_EQ(packet[16], 0xC8);
  EXPECT_EQ(packet[17], 0x3E);
  EXPECT_EQ(packet[18], 0xA5);
  EXPECT_TRUE(HeqExtra1Matches(packet, p));

  BuildHeqExtra2Write(p, packet);
  // T2_b -7 is 0xF9 0xFF at bytes 12-13, and T2_a5 31000 = 0x7918 is 0x18 0x79 at 14-15. TC_flags
  // 200 is at 16, and bytes 1 to 11 stay zero.
  const uint8_t extra2[kSyncPacketSize] = {0x52, 0, 0,    0,    0,    0,    0,   0,    0,   0,
                                           0,    0, 0xF9, 0xFF, 0x18, 0x79, 200, 0x1C, 0xC5};
  EXPECT_EQ(memcmp(packet, extra2, sizeof extra2), 0);
  EXPECT_TRUE(HeqExtra2Matches(packet, p));

  // The first argument goes into byte 1 unchanged.
  BuildHeqStoreOrReset(0xA5, p, packet);
  EXPECT_EQ(packet[0], 0x53);
  EXPECT_EQ(packet[1], 0xA5);
  EXPECT_EQ(ReadS16(packet, 2), -300);
  EXPECT_EQ(ReadS32(packet, 12), 0x01020304);
  EXPECT_EQ(packet[16], 0xC8);
  EXPECT_EQ(packet[17], 0x04);
  EXPECT_EQ(packet[18], 92);
}

TEST(HeqParamsTest, OldValuesComeFromTheirReplyPositions) {
  const HeqParams p = Sample();
  uint8_t extra1[kSyncPacketSize];
  uint8_t extra2[kSyncPacketSize];
  BuildHeqExtra1Write(p, extra1);
  BuildHeqExtra2Write(p, extra2);
  // old starts all zero and every Sample field is nonzero, so any field FillHeqFromReplies does
  // not read would make the records differ.
  HeqParams old{};
  FillHeqFromReplies(extra1, extra2, old);
  EXPECT_FALSE(DiffersFrom(old, p));
}

TEST(HeqParamsTest, AReadBackMatchesOnlyWhenEveryComparedFieldIsEqual) {
  const HeqParams p = Sample();
  uint8_t extra1[kSyncPacketSize];
  uint8_t extra2[kSyncPacketSize];
  BuildHeqExtra1Write(p, extra1);
  BuildHeqExtra2Write(p, extra2);
  // Bytes 2 to 16 of extra1 hold its HEQ fields. Flipping bit 6 of any one of them must break the
  // match.
  for (int pos = 2; pos <= 16; ++pos) {
    uint8_t changed[kSyncPacketSize];
    memcpy(changed, extra1, sizeof changed);
    changed[pos] ^= 0x40;
    EXPECT_FALSE(HeqExtra1Matches(changed, p)) << "extra1 byte " << pos;
  }
  // In extra2 only bytes 12 to 16 hold HEQ fields: T2_b, T2_a5 and TC_flags.
  for (int pos = 12; pos <= 16; ++pos) {
    uint8_t changed[kSyncPacketSize];
    memcpy(changed, extra2, sizeof changed);
    changed[pos] ^= 0x40;
    EXPECT_FALSE(HeqExtra2Matches(changed, p)) << "extra2 byte " << pos;
  }
  // Bytes outside the block's HEQ fields do not take part.
  extra1[1] ^= 0xFF;
  // Byte 17 lies just after inhibition_correction and byte 11 just before T2_b, so these check the
  // compared ranges' edges from outside.
  extra1[17] ^= 0xFF;
  extra2[1] ^= 0xFF;
  extra2[11] ^= 0xFF;
  EXPECT_TRUE(HeqExtra1Matches(extra1, p));
  EXPECT_TRUE(HeqExtra2Matches(extra2, p));
}

}  // namespace
