/*
 * Tests the builders, readers and printers of the watch's fixed-size sync packets. Each builder
 * fills a kSyncPacketSize buffer that the test first dirties, and the result is compared as spaced
 * hex. ToReadBack turns a built write into its matching read request. Readers and line printers
 * decode replies that FakeWatchPacket makes from index-value pairs. The printers and the month
 * lookup go through the fake OS, whose output and locale failure FakeOsReset clears at the start
 * of each such test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_access_point.h"
#include "fakes/fake_os.h"
#include "sync/requests.h"

namespace {

// Spaced hex of all kSyncPacketSize bytes, in the same form as the expected strings below.
std::string Hex(const uint8_t* packet) {
  return FakeHex(FakeBytes(packet, packet + kSyncPacketSize));
}

// Fills a packet with a non-zero pattern so a builder that forgets to clear
// a byte shows.
void Dirty(uint8_t* packet) { memset(packet, 0xEE, kSyncPacketSize); }

// extra1's fields: temperature offset -2, a 0x01020304, b -1, c 100000,
// inhibition correction -56; extra2's fields are not sent by these requests.
HeqParams Extra1Heq() {
  HeqParams params{};
  params.heq_temp_offset = -2;
  // 0x01020304 shows the byte order: it is written as 04 03 02 01.
  params.heq_a = 0x01020304;
  params.heq_b = -1;
  params.heq_c = 100000;
  params.inhibition_correction = -56;
  // The extra2 fields get non-zero values so HeqExtra1RoundTrips can show they are not carried in
  // the extra1 block, and the extra1 and StoreOrReset bytes show that those builders leave them
  // out.
  params.TC_flags = 0x99;
  params.T2_b = 777;
  params.T2_a5 = -777;
  return params;
}
// Built once and shared by the builder, read-back and round-trip tests.
const HeqParams kHeq = Extra1Heq();

struct BuilderCase {
  const char* name;
  std::function<void(uint8_t*)> build;
  // The expected request as hex. The SetExtra2 zone cases put the first three arguments in bytes 1
  // to 3 (-96 as a0, -1 as ff) and the last in byte 17 unchanged, 0xE0 or 0x60.
  const char* bytes;
};

class BuilderTest : public ::testing::TestWithParam<BuilderCase> {};

TEST_P(BuilderTest, FillsEveryByteOfTheRequest) {
  uint8_t packet[kSyncPacketSize];
  // Every byte starts as 0xEE, so any "ee" left in the result is a byte the builder did not write.
  Dirty(packet);
  GetParam().build(packet);
  EXPECT_EQ(Hex(packet), GetParam().bytes) << GetParam().name;
}

// The local time sent by the SetTime case. It appears as hour 0a, minute 14, second 3b, day 11,
// year ea 07 and month 0c in bytes 10 to 16, after the sub-second count in bytes 8 and 9.
OsSystemTime LocalTime() {
  OsSystemTime t{};
  t.wYear = 2026;
  t.wMonth = 12;
  t.wDay = 17;
  t.wHour = 10;
  t.wMinute = 20;
  t.wSecond = 59;
  t.wMilliseconds = 275;
  return t;
}

// In each write request, byte 0 is the code and byte 18 is BlockTag of its block (5a = 90, a5 =
// 165, c5 = 197, 5c = 92). Values are little-endian: extra1 puts offset -2 as fe ff in bytes 2-3,
// a, b and c in bytes 4-15, and -56 as c8 in byte 16. SetTempoff keeps the low 16 bits, so 70000 =
// 0x11170 sends 70 11 and -25 sends e7 ff. StoreOrReset repeats extra1's layout with the action in
// byte 1.
INSTANTIATE_TEST_SUITE_P(
    Requests, BuilderTest,
    ::testing::Values(
        BuilderCase{"GetTime", [](uint8_t* p) { BuildSimpleRequest(kRequestGetTime, p); },
                    "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        BuilderCase{"EndSync", [](uint8_t* p) { BuildSimpleRequest(kRequestEndSync, p); },
                    "07 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        BuilderCase{"GetExtra0", [](uint8_t* p) { BuildSimpleRequest(kRequestGetExtra0, p); },
                    "40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        BuilderCase{"GetExtra4", [](uint8_t* p) { BuildSimpleRequest(kRequestGetExtra4, p); },
                    "44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        // Line indexes are big-endian, the first one twice.
        BuilderCase{"ReadMemoryLines first group",
                    [](uint8_t* p) { BuildReadMemoryLines(0x980, p); },
                    "05 09 80 09 80 09 81 09 82 09 83 09 84 09 85 09 86 09 87"},
        BuilderCase{"ReadMemoryLines last group",
                    [](uint8_t* p) { BuildReadMemoryLines(0x9A8, p); },
                    "05 09 a8 09 a8 09 a9 09 aa 09 ab 09 ac 09 ad 09 ae 09 af"},
        BuilderCase{"ReadMemoryLines across a byte carry",
                    [](uint8_t* p) { BuildReadMemoryLines(0x09FC, p); },
                    "05 09 fc 09 fc 09 fd 09 fe 09 ff 0a 00 0a 01 0a 02 0a 03"},
        // 275 ms -> 275 * 32768 / 1000 = 9011 = 0x2333; year 2026 = 0x07EA.
        BuilderCase{"SetTime", [](uint8_t* p) { BuildSetTime(0x2333, LocalTime(), p); },
                    "50 00 00 00 00 00 00 00 33 23 0a 14 3b 11 ea 07 0c 18 5a"},
        BuilderCase{"SetTempoff 70000 sends its low 16 bits",
                    [](uint8_t* p) { BuildSetTempoff(70000, p); },
                    "50 00 00 00 00 00 70 11 00 00 00 00 00 00 00 00 00 04 5a"},
        BuilderCase{"SetTempoff negative", [](uint8_t* p) { BuildSetTempoff(-25, p); },
                    "50 00 00 00 00 00 e7 ff 00 00 00 00 00 00 00 00 00 04 5a"},
        BuilderCase{"SetExtra1", [](uint8_t* p) { BuildSetExtra1(kHeq, p); },
                    "51 00 fe ff 04 03 02 01 ff ff ff ff a0 86 01 00 c8 3e a5"},
        BuilderCase{"SetExtra2 HEQ", [](uint8_t* p) { BuildSetExtra2Heq(-300, 1234, 0x80, p); },
                    "52 00 00 00 00 00 00 00 00 00 00 00 d4 fe d2 04 80 1c c5"},
        BuilderCase{"SetExtra2 zone, offset, row -1, DST",
                    [](uint8_t* p) { BuildSetExtra2Zone(6, -1, 0xFF, 0xE0, p); },
                    "52 06 ff ff 00 00 00 00 00 00 00 00 00 00 00 00 00 e0 c5"},
        BuilderCase{"SetExtra2 zone keeps the DST code without its mask bit",
                    [](uint8_t* p) { BuildSetExtra2Zone(-96, 3, 0xFE, 0x60, p); },
                    "52 a0 03 fe 00 00 00 00 00 00 00 00 00 00 00 00 00 60 c5"},
        BuilderCase{"StoreOrReset flash",
                    [](uint8_t* p) { BuildStoreOrReset(kActionWriteFlash, kHeq, p); },
                    "53 01 fe ff 04 03 02 01 ff ff ff ff a0 86 01 00 c8 04 5c"},
        BuilderCase{"StoreOrReset reset",
                    [](uint8_t* p) { BuildStoreOrReset(kActionResetWatch, kHeq, p); },
                    "53 a5 fe ff 04 03 02 01 ff ff ff ff a0 86 01 00 c8 04 5c"}));

struct ReadBackCase {
  std::function<void(uint8_t*)> buildWrite;
  uint8_t readCode;
};

// ToReadBack maps the write codes 0x50, 0x51 and 0x52 to the read codes 0x40, 0x41 and 0x42 and
// changes no other byte.
TEST(ReadBack, ChangesByteZeroAloneAndKeepsTheWrittenBytes) {
  const ReadBackCase cases[] = {
      {[](uint8_t* p) { BuildSetTempoff(-25, p); }, 0x40},
      {[](uint8_t* p) { BuildSetExtra1(kHeq, p); }, 0x41},
      {[](uint8_t* p) { BuildSetExtra2Heq(-300, 1234, 0x80, p); }, 0x42},
  };
  for (const ReadBackCase& c : cases) {
    uint8_t write[kSyncPacketSize], read[kSyncPacketSize];
    c.buildWrite(write);
    // The read copy starts from the write so that bytes 1 onward can be compared afterwards.
    memcpy(read, write, sizeof read);
    ToReadBack(read);
    EXPECT_EQ(read[0], c.readCode);
    EXPECT_EQ(0, memcmp(read + 1, write + 1, kSyncPacketSize - 1));
  }
  uint8_t other[kSyncPacketSize];
  BuildSimpleRequest(kRequestGetExtra3, other);
  ToReadBack(other);
  // A code that is not one of those writes is left as it is.
  EXPECT_EQ(other[0], kRequestGetExtra3);
}

TEST(Readers, LittleEndianWithSignedness) {
  // Byte 1 is ff, bytes 2-3 are 00 80, bytes 4-7 are ff ff ff 7f and bytes 8-11 are 01 02 03 84.
  // Each pair of reads therefore shows both the byte order and whether the top bit is taken as a
  // sign.
  const FakeBytes p = FakeWatchPacket({{1, 0xFF},
                                       {2, 0x00},
                                       {3, 0x80},
                                       {4, 0xFF},
                                       {5, 0xFF},
                                       {6, 0xFF},
                                       {7, 0x7F},
                                       {8, 0x01},
                                       {9, 0x02},
                                       {10, 0x03},
                                       {11, 0x84}});
  EXPECT_EQ(ReadU8(p.data(), 1), 255);
  EXPECT_EQ(ReadS8(p.data(), 1), -1);
  EXPECT_EQ(ReadU16(p.data(), 2), 0x8000);
  EXPECT_EQ(ReadS16(p.data(), 2), -32768);
  EXPECT_EQ(ReadU32(p.data(), 4), 0x7FFFFFFFu);
  EXPECT_EQ(ReadS32(p.data(), 4), 2147483647);
  EXPECT_EQ(ReadU32(p.data(), 8), 0x84030201u);
  EXPECT_EQ(ReadS32(p.data(), 8), static_cast<int32_t>(0x84030201u));
  // The big-endian reader takes the same bytes 01 02 in the other order.
  EXPECT_EQ(ReadU16BigEndian(p.data(), 8), 0x0102);
}

TEST(Readers, HeqExtra1RoundTrips) {
  uint8_t packet[kSyncPacketSize];
  BuildSetExtra1(kHeq, packet);
  HeqParams back{};
  ReadHeqExtra1(packet, back);
  EXPECT_EQ(back.heq_temp_offset, kHeq.heq_temp_offset);
  EXPECT_EQ(back.heq_a, kHeq.heq_a);
  EXPECT_EQ(back.heq_b, kHeq.heq_b);
  EXPECT_EQ(back.heq_c, kHeq.heq_c);
  EXPECT_EQ(back.inhibition_correction, kHeq.inhibition_correction);
  // extra2's fields are not in the block.
  EXPECT_EQ(back.TC_flags, 0);
  EXPECT_EQ(back.T2_b, 0);
  EXPECT_EQ(back.T2_a5, 0);
}

TEST(Catalogue, BlockTagsAndSubSecondPosition) {
  const uint8_t expected[] = {90, 165, 197, 92, 106};
  for (int block = 0; block < kBlockCount; ++block) EXPECT_EQ(BlockTag(block), expected[block]);
  // Block numbers outside 0 to 4 give tag 0.
  EXPECT_EQ(BlockTag(-1), 0);
  EXPECT_EQ(BlockTag(5), 0);
  // Of the bytes tried, only 0xCC gives 14; the other two give 8.
  EXPECT_EQ(SubSecondPosition(0xCC), 14);
  EXPECT_EQ(SubSecondPosition(0xCB), 8);
  EXPECT_EQ(SubSecondPosition(0x00), 8);
}

TEST(MemoryLines, IndexIsBigEndianAndAddressWraps) {
  const FakeBytes reply = FakeWatchPacket({{1, 0x09}, {2, 0x85}});
  // Bytes 1 and 2 of a reply form the line index, high byte first: 09 85 -> 0x985.
  EXPECT_EQ(ReadLineIndex(reply.data()), 0x985);

  const struct {
    uint16_t index;
    uint16_t address;
  } cases[] = {{0x980, 0x1800}, {0x9AF, 0x1AF0}, {0x000, 0x8000},
               {0x800, 0x0000}, {0x7FF, 0xFFF0}, {0xFFFF, 0x7FF0}};
  // The address is the index times 16 plus 0x8000, kept to 16 bits: 0x980 -> 0x9800 + 0x8000 =
  // 0x11800 -> 0x1800, and 0xFFFF -> 0xFFFF0 + 0x8000 -> 0x7FF0.
  for (const auto& c : cases) EXPECT_EQ(MemoryLineAddress(c.index), c.address) << c.index;
}

struct MonthCase {
  uint8_t byte14;
  bool localeFails;
  const char* name;
};

class MonthNameTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthNameTest, AsksTheLocaleForTheLowFourBits) {
  FakeOsReset();
  FakeOs().localeFails = GetParam().localeFails;
  char buffer[kMonthNameSize];
  // Filled with 0x55 first, so the check below can tell stale bytes from cleared ones.
  memset(buffer, 0x55, sizeof buffer);
  FillMonthName(GetParam().byte14, buffer);
  EXPECT_STREQ(buffer, GetParam().name);
  // Behind the fallback text the buffer holds zero bytes, not what it held before.
  const size_t end = std::max(strlen(buffer) + 1, sizeof "month");
  for (size_t i = end; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0) << i;
}

// Only the low four bits count: 0x16 gives 6, July, and 0xF1 gives 1, February. 0 to 11 give full
// names and 12 to 15 the abbreviated January to April; a failing locale gives "month".
INSTANTIATE_TEST_SUITE_P(
    Months, MonthNameTest,
    ::testing::Values(MonthCase{0, false, "January"}, MonthCase{11, false, "December"},
                      // Past the twelve full names come the abbreviated January to April.
                      MonthCase{12, false, "Jan"}, MonthCase{15, false, "Apr"},
                      MonthCase{0x16, false, "July"}, MonthCase{0xF1, false, "February"},
                      MonthCase{0, true, "month"}, MonthCase{15, true, "month"}));

struct InfoLineCase {
  const char* name;
  std::function<void(const uint8_t*)> print;
  FakeBytes reply;
  const char* line;
};

// The expected lines follow the reply bytes. In extra0, fe in byte 1 prints -2 and 18 fc in bytes
// 6-7 prints -1000. In extra2, ff in bytes 4-7 prints unsigned 4294967295 and f8 in byte 1 prints
// -8 at the end. In extra4, ff ff, 00 80, 01 00 and ff 7f print -1, -32768, 1 and 32767. Byte 18
// of each reply is its block's tag.
class InfoLineTest : public ::testing::TestWithParam<InfoLineCase> {};

// Each printer reads one reply and writes a single line to the fake's out and nothing to err.
TEST_P(InfoLineTest, PrintsTheFieldsWithTheirWidthsAndSignedness) {
  FakeOsReset();
  GetParam().print(GetParam().reply.data());
  EXPECT_EQ(FakeOs().out, GetParam().line) << GetParam().name;
  EXPECT_EQ(FakeOs().err, "");
}

// The accuracy-reader line prints bytes 4-7 signed (-5), byte 8 (7), bytes 2-3 as hex abcd, byte
// 16 (200) and byte 1 unsigned (255). The firmware part shows bytes 12 and 13 as hex and takes the
// month from byte 14's low four bits. Byte 15 = 0x2B = 00101 011 gives day 5 + 1 = 6 and then 3.
const FakeBytes kExtra3 = FakeWatchPacket({{1, 0xFF},
                                           {2, 0xCD},
                                           {3, 0xAB},
                                           {4, 0xFB},
                                           {5, 0xFF},
                                           {6, 0xFF},
                                           {7, 0xFF},
                                           {8, 0x07},
                                           {12, 0xCC},
                                           {13, 0x10},
                                           {14, 0x11},
                                           {15, 0x2B},
                                           {16, 200},
                                           {18, 92}});
// Edge reply: byte 15 = 0x7F = 01111 111 gives day 15 + 1 = 16 and last field 7, and byte 14 =
// 0x16 gives July from its low four bits.
const FakeBytes kExtra3Edge = FakeWatchPacket({{2, 0x05}, {12, 0x00}, {14, 0x16}, {15, 0x7F}});

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Blocks, InfoLineTest,
    ::testing::Values(
        InfoLineCase{"extra0", PrintExtra0Line,
                     FakeWatchPacket({{1, 0xFE}, {2, 0x0A}, {3, 0xFF}, {4, 0x00}, {5, 0x7B},
                                      {6, 0x18}, {7, 0xFC}, {18, 90}}),
                     "extra0 info 0a ff 00 7b -2 -1000\n"},
        InfoLineCase{"extra1", PrintExtra1Line,
                     FakeWatchPacket({{2, 0x9C}, {3, 0xFF},
                                      {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0x7F},
                                      {8, 0x00}, {9, 0x00}, {10, 0x00}, {11, 0x80},
                                      {12, 0x39}, {13, 0x30},
                                      {16, 0x80}, {18, 165}}),
                     "extra1 info -100 2147483647 -2147483648 12345 -128\n"},
        InfoLineCase{"extra2", PrintExtra2Line,
                     FakeWatchPacket({{1, 0xF8},
                                      {4, 0xFF}, {5, 0xFF}, {6, 0xFF}, {7, 0xFF},
                                      {11, 0x80},
                                      {12, 0x00}, {13, 0x80}, {14, 0xFF}, {15, 0x7F},
                                      {16, 0x05}, {18, 197}}),
                     "extra2 info 4294967295 2147483648 -32768 32767 05 -8\n"},
        InfoLineCase{"extra3, accuracy reader", PrintExtra3LineAccuracyReader, kExtra3,
                     "extra3 info -5 7 abcd 200 255 firmware: cc 10 1 [February 6] 3\n"},
        InfoLineCase{"extra3, HEQ parameter tool", PrintExtra3LineHeqTool, kExtra3,
                     "extra3 info -5 7 abcd firmware: cc 10 1 [February 6] 3\n"},
        InfoLineCase{"extra3, day 16 and last field 7", PrintExtra3LineAccuracyReader,
                     kExtra3Edge, "extra3 info 0 0 05 0 0 firmware: 00 00 1 [July 16] 7\n"},
        InfoLineCase{"extra4", PrintExtra4Line,
                     FakeWatchPacket({{2, 0xFF}, {3, 0xFF}, {4, 0x00}, {5, 0x80}, {6, 0x01},
                                      {8, 0xFF}, {9, 0x7F}, {18, 106}}),
                     "extra4 info -1 -32768 1 32767\n"}));
// clang-format on

TEST(InfoLines, Extra3KeepsTheMonthFallbackWhenTheLocaleFails) {
  // A failing locale changes only the month inside the brackets; every other field prints as
  // before.
  FakeOsReset();
  FakeOs().localeFails = true;
  PrintExtra3LineHeqTool(kExtra3.data());
  EXPECT_EQ(FakeOs().out, "extra3 info -5 7 abcd firmware: cc 10 1 [month 6] 3\n");
}

}  // namespace
