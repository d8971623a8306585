// The sync request catalogue: the 19-byte requests the tools send to the
// watch, the reply fields they read, and the information lines they print.
//
// Every builder clears all 19 bytes of `packet` first and then fills the bytes
// of its request, so a byte it does not name is 0. Multi-byte fields are
// little-endian on the wire, except the memory line indexes of request 0x05
// and its replies, which are big-endian.
//
// A tool that reads a written block back reuses the write's packet and changes
// byte 0 alone (ToReadBack below): the read then carries the written bytes.
#pragma once

#include <cstdint>

#include "link/sync.h"  // kSyncPacketSize
#include "platform/os.h"

// ---- Request codes (byte 0 of a request)

constexpr uint8_t kRequestGetTime = 0x02;
constexpr uint8_t kRequestReadMemoryLines = 0x05;
constexpr uint8_t kRequestEndSync = 0x07;
constexpr uint8_t kRequestGetExtra0 = 0x40;  // GetExtra0..GetExtra4 are 0x40 + block
constexpr uint8_t kRequestGetExtra1 = 0x41;
constexpr uint8_t kRequestGetExtra2 = 0x42;
constexpr uint8_t kRequestGetExtra3 = 0x43;
constexpr uint8_t kRequestGetExtra4 = 0x44;
constexpr uint8_t kRequestSetExtra0 = 0x50;
constexpr uint8_t kRequestSetExtra1 = 0x51;
constexpr uint8_t kRequestSetExtra2 = 0x52;
constexpr uint8_t kRequestStoreOrReset = 0x53;

// ---- Block tags: byte 18 of a block's reply, and of a write request

constexpr int kBlockTagPos = 18;
constexpr uint8_t kTagExtra0 = 90;   // 0x5A
constexpr uint8_t kTagExtra1 = 165;  // 0xA5
constexpr uint8_t kTagExtra2 = 197;  // 0xC5
constexpr uint8_t kTagExtra3 = 92;   // 0x5C
constexpr uint8_t kTagExtra4 = 106;  // 0x6A
constexpr int kBlockCount = 5;
// The tag of block 0..4 (extra0..extra4); 0 for any other number.
uint8_t BlockTag(int block);

// ---- Field masks (byte 17 of a write request)

constexpr uint8_t kMaskTempoff = 0x04;       // 0x50: bytes 6-7
constexpr uint8_t kMaskTimeAndDate = 0x18;   // 0x50: bytes 8-16
constexpr uint8_t kMaskHeqExtra1 = 0x3E;     // 0x51: the five HEQ fields
constexpr uint8_t kMaskHeqExtra2 = 0x1C;     // 0x52: T2_b, T2_a5, TC_flags
constexpr uint8_t kMaskZoneOffset = 0x20;    // 0x52: byte 1
constexpr uint8_t kMaskZoneIndex = 0x40;     // 0x52: byte 2
constexpr uint8_t kMaskDst = 0x80;           // 0x52: byte 3
constexpr uint8_t kMaskStoreOrReset = 0x04;  // 0x53

// Byte 1 of request 0x53.
constexpr uint8_t kActionWriteFlash = 0x01;
constexpr uint8_t kActionResetWatch = 0xA5;

// ---- Builders (each fills a uint8_t[kSyncPacketSize])

// A request that carries nothing but its code: 0x02, 0x07, 0x40..0x44.
void BuildSimpleRequest(uint8_t code, uint8_t* packet);

// 0x05: bytes 1-2 = first (big-endian), bytes 3-18 = first .. first + 7, each
// big-endian (so bytes 3-4 repeat bytes 1-2).
void BuildReadMemoryLines(uint16_t firstLine, uint8_t* packet);

// 0x50, the setter's time and date: bytes 8-9 = subSecond (1/32768 s,
// little-endian), 10 hour, 11 minute, 12 second, 13 day, 14-15 year, 16 month
// (each but the year as its low 8 bits, from `localTime`); mask 0x18, tag 90.
void BuildSetTime(uint16_t subSecond, const OsSystemTime& localTime, uint8_t* packet);

// 0x50, the temperature offset: bytes 6-7 = low 16 bits of `value`; mask 0x04,
// tag 90.
void BuildSetTempoff(int32_t value, uint8_t* packet);

// The eight HEQ parameters as one record: the five of block extra1 (reply
// 0x41, requests 0x51 and 0x53) and the three of block extra2 (reply 0x42,
// request 0x52). Exactly 20 bytes, the fields in this order with no gaps.
struct HeqParams {
  int32_t heq_a;                 // extra1 bytes 4-7
  int32_t heq_b;                 // extra1 bytes 8-11
  int32_t heq_c;                 // extra1 bytes 12-15
  int16_t heq_temp_offset;       // extra1 bytes 2-3
  int8_t inhibition_correction;  // extra1 byte 16
  uint8_t TC_flags;              // extra2 byte 16
  int16_t T2_b;                  // extra2 bytes 12-13
  int16_t T2_a5;                 // extra2 bytes 14-15
};
static_assert(sizeof(HeqParams) == 20, "HeqParams is a 20-byte record without gaps");

// 0x51: the extra1 fields of `params`; mask 0x3E, tag 165.
void BuildSetExtra1(const HeqParams& params, uint8_t* packet);

// 0x52, the HEQ parameter tool's variant: bytes 12-13 T2_b, 14-15 T2_a5,
// 16 TC_flags; mask 0x1C, tag 197.
void BuildSetExtra2Heq(int16_t t2b, int16_t t2a5, uint8_t tcFlags, uint8_t* packet);

// 0x52, the setter's variant: byte 1 zone offset in quarter hours, byte 2 watch
// zone row (-1 when none), byte 3 DST code (DST rule - 2), byte 17 `mask` (any
// of 0x20, 0x40, 0x80), tag 197. Bytes are written as given whatever the mask:
// the setter may leave a DST code while clearing 0x80. Pass 0 for a byte it did
// not set. A mask of 0 means the request is not to be sent at all (caller's test).
void BuildSetExtra2Zone(int8_t offsetQuarters, int8_t row, uint8_t dstCode, uint8_t mask,
                        uint8_t* packet);

// 0x53: byte 1 `action` (kActionWriteFlash or kActionResetWatch), bytes 2-16
// the extra1 fields of `params` at the positions of 0x51, mask 0x04, tag 92.
void BuildStoreOrReset(uint8_t action, const HeqParams& params, uint8_t* packet);

// Turns a sent write (0x50, 0x51, 0x52) into its read-back (0x40, 0x41, 0x42)
// by changing byte 0 alone; the written bytes 1-18 stay.
void ToReadBack(uint8_t* packet);

// ---- Reply field readers (`pos` is the byte position 0..18; little-endian)

uint8_t ReadU8(const uint8_t* packet, int pos);
int8_t ReadS8(const uint8_t* packet, int pos);
uint16_t ReadU16(const uint8_t* packet, int pos);
int16_t ReadS16(const uint8_t* packet, int pos);
uint32_t ReadU32(const uint8_t* packet, int pos);
int32_t ReadS32(const uint8_t* packet, int pos);
uint16_t ReadU16BigEndian(const uint8_t* packet, int pos);

// Reads extra1's five HEQ fields from a 0x41 reply (or a 0x51 / 0x53 request)
// into `params`; its other fields stay.
void ReadHeqExtra1(const uint8_t* packet, HeqParams& params);
// Reads extra2's three HEQ fields from a 0x42 reply (or a 0x52 request of the
// HEQ parameter tool) into `params`; its other fields stay.
void ReadHeqExtra2(const uint8_t* packet, HeqParams& params);

// ---- Time sample (reply to 0x02)

constexpr uint8_t kTimeReplyNotASample = 85;  // byte 1: not a sample, ask again
constexpr int kTimeReplyStatusPos = 1;
constexpr int kTimeReplyMinutePos = 2;
constexpr int kTimeReplySecondPos = 3;
constexpr int kTimeReplyIrqErrPos = 18;
// Extra3 byte 12, the firmware kind byte; 0xCC marks the extended firmware
// (block extra4, fraction of the second at bytes 14-15, the setter's zone step).
constexpr int kFirmwareKindPos = 12;
constexpr uint8_t kFirmwareKindExtended = 0xCC;
// Extra3 byte 13 bit 0x10: the watch uses zone table 2.
constexpr int kFirmwareSecondPos = 13;
constexpr uint8_t kZoneTable2Bit = 0x10;
// Where a time reply carries its fraction of the second: 14 on the extended
// firmware, 8 otherwise.
int SubSecondPosition(uint8_t firmwareKind);

// ---- Memory lines (request 0x05 and its replies)

constexpr uint16_t kMemoryFirstLine = 0x980;
constexpr int kMemoryLinesPerGroup = 8;
constexpr int kMemoryGroups = 6;
constexpr int kMemoryLineIndexPos = 1;  // reply bytes 1-2, big-endian
constexpr int kMemoryLineDataPos = 3;   // reply bytes 3-18: the 16 bytes
constexpr int kMemoryLineBytes = 16;
// The line index a 0x05 reply carries.
uint16_t ReadLineIndex(const uint8_t* reply);
// The printed address of a line: (index * 16 + 0x8000) modulo 0x10000.
uint16_t MemoryLineAddress(uint16_t lineIndex);

// ---- Month name and information lines (standard output, PrintResult)

constexpr int kMonthNameSize = 256;
// Fills `buffer` (kMonthNameSize bytes) with "month" and zero bytes, then asks
// the user's locale for the name of month (monthNibble & 0x0F) (OsMonthName:
// 12..15 give the abbreviated January..April); when that fails the buffer
// reads "month".
void FillMonthName(uint8_t monthNibble, char* buffer);

void PrintExtra0Line(const uint8_t* reply);
void PrintExtra1Line(const uint8_t* reply);
void PrintExtra2Line(const uint8_t* reply);
// The accuracy reader's extra3 line (with byte 16 and byte 1).
void PrintExtra3LineAccuracyReader(const uint8_t* reply);
// The HEQ parameter tool's extra3 line (without byte 16 and byte 1).
void PrintExtra3LineHeqTool(const uint8_t* reply);
void PrintExtra4Line(const uint8_t* reply);
