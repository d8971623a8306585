/*
 * Builds the 19-byte sync requests, reads fields out of replies and prints the block information
 * lines. Each builder starts from Clear, which zeroes the packet and sets the code byte. It then
 * places its fields with the little-endian put helpers, big-endian only for memory line numbers,
 * and fills mask byte 17 and tag byte 18. The readers mirror the put helpers position for
 * position, so what PutHeqExtra1 writes, ReadHeqExtra1 reads back unchanged. Both extra3 printers
 * decode through ReadExtra3 and differ only in which fields they print.
 */
#include "sync/requests.h"

#include <cstring>

#include "platform/portable/output.h"

namespace {

void Clear(uint8_t code, uint8_t* packet) {
  memset(packet, 0, kSyncPacketSize);
  packet[0] = code;
}

// Low byte first: 0x1234 at pos 8 gives byte 8 = 0x34 and byte 9 = 0x12.
void PutU16(uint8_t* packet, int pos, uint16_t value) {
  packet[pos] = static_cast<uint8_t>(value);
  packet[pos + 1] = static_cast<uint8_t>(value >> 8);
}

void PutU32(uint8_t* packet, int pos, uint32_t value) {
  for (int i = 0; i < 4; ++i) packet[pos + i] = static_cast<uint8_t>(value >> (8 * i));
}

// High byte first: 0x0980 gives 0x09 then 0x80, the order request 0x05 and its replies use.
void PutU16BigEndian(uint8_t* packet, int pos, uint16_t value) {
  packet[pos] = static_cast<uint8_t>(value >> 8);
  packet[pos + 1] = static_cast<uint8_t>(value);
}

// Where the HEQ parameters travel: extra1's five, extra2's three.
constexpr int kHeqTempOffsetPos = 2;
constexpr int kHeqAPos = 4;
constexpr int kHeqBPos = 8;
constexpr int kHeqCPos = 12;
constexpr int kInhibitionCorrectionPos = 16;
// These three index an extra2 packet, so sharing bytes 12-16 with kHeqCPos and
// kInhibitionCorrectionPos, which index an extra1 packet, is no clash.
constexpr int kT2bPos = 12;
constexpr int kT2a5Pos = 14;
constexpr int kTcFlagsPos = 16;

// The casts keep the signed bit patterns: a heq_temp_offset of -1 goes out as bytes 2-3 = 0xFF
// 0xFF. Both 0x51 and 0x53 use these positions, which ReadHeqExtra1 reads back.
void PutHeqExtra1(const HeqParams& params, uint8_t* packet) {
  PutU16(packet, kHeqTempOffsetPos, static_cast<uint16_t>(params.heq_temp_offset));
  PutU32(packet, kHeqAPos, static_cast<uint32_t>(params.heq_a));
  PutU32(packet, kHeqBPos, static_cast<uint32_t>(params.heq_b));
  PutU32(packet, kHeqCPos, static_cast<uint32_t>(params.heq_c));
  packet[kInhibitionCorrectionPos] = static_cast<uint8_t>(params.inhibition_correction);
}

// The extra3 fields both tools print, in their order of printing.
struct Extra3Fields {
  int32_t bytes4to7;
  int32_t bytes8to11;
  unsigned bytes2to3;
  unsigned byte16;
  unsigned byte1;
  unsigned firmwareKind;
  unsigned firmwareSecond;
  unsigned number14;  // high four bits of byte 14
  char month[kMonthNameSize];
  unsigned day;       // high five bits of byte 15, plus 1
  unsigned number15;  // low three bits of byte 15
};

// Month and number14 share byte 14, low and high nibble. For byte 15 = 0x2B: day = (0x2B >> 3) + 1
// = 6 and number15 = 0x2B & 7 = 3.
void ReadExtra3(const uint8_t* reply, Extra3Fields& fields) {
  fields.bytes4to7 = ReadS32(reply, 4);
  fields.bytes8to11 = ReadS32(reply, 8);
  fields.bytes2to3 = ReadU16(reply, 2);
  fields.byte16 = reply[16];
  fields.byte1 = reply[1];
  fields.firmwareKind = reply[kFirmwareKindPos];
  fields.firmwareSecond = reply[kFirmwareSecondPos];
  fields.number14 = reply[14] >> 4;
  FillMonthName(reply[14], fields.month);
  fields.day = (reply[15] >> 3) + 1u;
  fields.number15 = reply[15] & 0x07u;
}

}  // namespace

uint8_t BlockTag(int block) {
  static const uint8_t kTags[kBlockCount] = {kTagExtra0, kTagExtra1, kTagExtra2, kTagExtra3,
                                             kTagExtra4};
  // A block outside 0..4 gets 0, a value none of the five tags has.
  return block >= 0 && block < kBlockCount ? kTags[block] : 0;
}

void BuildSimpleRequest(uint8_t code, uint8_t* packet) { Clear(code, packet); }

// For firstLine 0x980, bytes 1-2 are 09 80 and the eight indexes fill bytes 3-18 as 09 80 .. 09
// 87. The last index lands on byte 18, so this request carries no block tag.
void BuildReadMemoryLines(uint16_t firstLine, uint8_t* packet) {
  Clear(kRequestReadMemoryLines, packet);
  PutU16BigEndian(packet, 1, firstLine);
  for (int i = 0; i < kMemoryLinesPerGroup; ++i)
    PutU16BigEndian(packet, 3 + 2 * i, static_cast<uint16_t>(firstLine + i));
}

void BuildSetTime(uint16_t subSecond, const OsSystemTime& localTime, uint8_t* packet) {
  Clear(kRequestSetExtra0, packet);
  PutU16(packet, 8, subSecond);
  packet[10] = static_cast<uint8_t>(localTime.wHour);
  packet[11] = static_cast<uint8_t>(localTime.wMinute);
  packet[12] = static_cast<uint8_t>(localTime.wSecond);
  packet[13] = static_cast<uint8_t>(localTime.wDay);
  PutU16(packet, 14, localTime.wYear);
  packet[16] = static_cast<uint8_t>(localTime.wMonth);
  packet[17] = kMaskTimeAndDate;
  packet[18] = kTagExtra0;
}

// Only the low 16 bits go out: -5 becomes bytes 6-7 = 0xFB 0xFF.
void BuildSetTempoff(int32_t value, uint8_t* packet) {
  Clear(kRequestSetExtra0, packet);
  PutU16(packet, 6, static_cast<uint16_t>(value));
  packet[17] = kMaskTempoff;
  packet[18] = kTagExtra0;
}

void BuildSetExtra1(const HeqParams& params, uint8_t* packet) {
  Clear(kRequestSetExtra1, packet);
  PutHeqExtra1(params, packet);
  packet[17] = kMaskHeqExtra1;
  packet[18] = kTagExtra1;
}

void BuildSetExtra2Heq(int16_t t2b, int16_t t2a5, uint8_t tcFlags, uint8_t* packet) {
  Clear(kRequestSetExtra2, packet);
  PutU16(packet, kT2bPos, static_cast<uint16_t>(t2b));
  PutU16(packet, kT2a5Pos, static_cast<uint16_t>(t2a5));
  packet[kTcFlagsPos] = tcFlags;
  packet[17] = kMaskHeqExtra2;
  packet[18] = kTagExtra2;
}

void BuildSetExtra2Zone(int8_t offsetQuarters, int8_t row, uint8_t dstCode, uint8_t mask,
                        uint8_t* packet) {
  Clear(kRequestSetExtra2, packet);
  packet[1] = static_cast<uint8_t>(offsetQuarters);
  packet[2] = static_cast<uint8_t>(row);
  packet[3] = dstCode;
  packet[17] = mask;
  packet[18] = kTagExtra2;
}

// The action sits in byte 1, just below the extra1 fields that start at byte 2, so the two never
// overlap.
void BuildStoreOrReset(uint8_t action, const HeqParams& params, uint8_t* packet) {
  Clear(kRequestStoreOrReset, packet);
  packet[1] = action;
  PutHeqExtra1(params, packet);
  packet[17] = kMaskStoreOrReset;
  packet[18] = kTagExtra3;
}

// Subtracts 0x10, so 0x51 becomes 0x41. Any other code, 0x53 included, is left as it is.
void ToReadBack(uint8_t* packet) {
  if (packet[0] >= kRequestSetExtra0 && packet[0] <= kRequestSetExtra2)
    packet[0] = static_cast<uint8_t>(packet[0] - (kRequestSetExtra0 - kRequestGetExtra0));
}

uint8_t ReadU8(const uint8_t* packet, int pos) { return packet[pos]; }
int8_t ReadS8(const uint8_t* packet, int pos) { return static_cast<int8_t>(packet[pos]); }

uint16_t ReadU16(const uint8_t* packet, int pos) {
  return static_cast<uint16_t>(packet[pos] | (packet[pos + 1] << 8));
}

// The bit pattern is reinterpreted: bytes FF FF read as 65535 and then as -1.
int16_t ReadS16(const uint8_t* packet, int pos) {
  return static_cast<int16_t>(ReadU16(packet, pos));
}

uint32_t ReadU32(const uint8_t* packet, int pos) {
  uint32_t value = 0;
  // Walking from byte pos+3 down makes it the most significant: bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) value = (value << 8) | packet[pos + i];
  return value;
}

int32_t ReadS32(const uint8_t* packet, int pos) {
  return static_cast<int32_t>(ReadU32(packet, pos));
}

uint16_t ReadU16BigEndian(const uint8_t* packet, int pos) {
  return static_cast<uint16_t>((packet[pos] << 8) | packet[pos + 1]);
}

void ReadHeqExtra1(const uint8_t* packet, HeqParams& params) {
  params.heq_temp_offset = ReadS16(packet, kHeqTempOffsetPos);
  params.heq_a = ReadS32(packet, kHeqAPos);
  params.heq_b = ReadS32(packet, kHeqBPos);
  params.heq_c = ReadS32(packet, kHeqCPos);
  params.inhibition_correction = ReadS8(packet, kInhibitionCorrectionPos);
}

void ReadHeqExtra2(const uint8_t* packet, HeqParams& params) {
  params.TC_flags = ReadU8(packet, kTcFlagsPos);
  params.T2_b = ReadS16(packet, kT2bPos);
  params.T2_a5 = ReadS16(packet, kT2a5Pos);
}

int SubSecondPosition(uint8_t firmwareKind) {
  // The extended firmware (0xCC) carries the fraction at bytes 14-15; every other kind carries it
  // at bytes 8-9.
  return firmwareKind == kFirmwareKindExtended ? 14 : 8;
}

uint16_t ReadLineIndex(const uint8_t* reply) {
  return ReadU16BigEndian(reply, kMemoryLineIndexPos);
}

uint16_t MemoryLineAddress(uint16_t lineIndex) {
  // For index 0x980: 0x980 * 16 = 0x9800, plus 0x8000 gives 0x11800, and the mask leaves 0x1800.
  return static_cast<uint16_t>((static_cast<uint32_t>(lineIndex) * 16u + 0x8000u) & 0xFFFFu);
}

void FillMonthName(uint8_t monthNibble, char* buffer) {
  static const char kFallback[] = "month";
  // The buffer is pre-filled so that any result of the lookup still leaves readable text.
  memset(buffer, 0, kMonthNameSize);
  memcpy(buffer, kFallback, sizeof kFallback - 1);
  // A failed lookup may have touched the buffer: the text must still be "month".
  if (!OsMonthName(monthNibble & 0x0F, buffer, kMonthNameSize)) {
    memset(buffer, 0, kMonthNameSize);
    memcpy(buffer, kFallback, sizeof kFallback - 1);
  }
  // Terminates the text even when OsMonthName filled every byte of the buffer.
  buffer[kMonthNameSize - 1] = '\0';
}

void PrintExtra0Line(const uint8_t* reply) {
  // Byte 1 and bytes 6-7 print signed; bytes 6-7 are where BuildSetTempoff writes the temperature
  // offset.
  PrintResult("extra0 info %02x %02x %02x %02x %d %d\n", reply[2], reply[3], reply[4], reply[5],
              ReadS8(reply, 1), ReadS16(reply, 6));
}

void PrintExtra1Line(const uint8_t* reply) {
  // The printed values follow extra1's wire order (bytes 2, 4, 8, 12, 16), not the field order of
  // HeqParams.
  PrintResult("extra1 info %d %d %d %d %d\n", ReadS16(reply, 2), ReadS32(reply, 4),
              ReadS32(reply, 8), ReadS32(reply, 12), ReadS8(reply, 16));
}

void PrintExtra2Line(const uint8_t* reply) {
  PrintResult("extra2 info %u %u %d %d %02x %d\n", ReadU32(reply, 4), ReadU32(reply, 8),
              ReadS16(reply, 12), ReadS16(reply, 14), reply[16], ReadS8(reply, 1));
}

void PrintExtra3LineAccuracyReader(const uint8_t* reply) {
  Extra3Fields f;
  ReadExtra3(reply, f);
  // The arguments follow the field order of Extra3Fields, so reordering either one changes the
  // printed line.
  PrintResult("extra3 info %d %d %02x %d %d firmware: %02x %02x %d [%s %d] %d\n", f.bytes4to7,
              f.bytes8to11, f.bytes2to3, f.byte16, f.byte1, f.firmwareKind, f.firmwareSecond,
              f.number14, f.month, f.day, f.number15);
}

void PrintExtra3LineHeqTool(const uint8_t* reply) {
  Extra3Fields f;
  ReadExtra3(reply, f);
  // Byte 16 and byte 1 are read by ReadExtra3 but not printed on this line.
  PrintResult("extra3 info %d %d %02x firmware: %02x %02x %d [%s %d] %d\n", f.bytes4to7,
              f.bytes8to11, f.bytes2to3, f.firmwareKind, f.firmwareSecond, f.number14, f.month,
              f.day, f.number15);
}

void PrintExtra4Line(const uint8_t* reply) {
  // Four signed 16-bit values from bytes 2-9, in byte order.
  PrintResult("extra4 info %d %d %d %d\n", ReadS16(reply, 2), ReadS16(reply, 4), ReadS16(reply, 6),
              ReadS16(reply, 8));
}
