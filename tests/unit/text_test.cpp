/*
 * Checks Utf8SequenceLength and ByteOrderMarkLength against tables of byte strings, each row
 * pairing an input with the length expected back. For Utf8SequenceLength, zero means the bytes
 * were refused as a sequence. For ByteOrderMarkLength, 3 is expected only when a whole mark begins
 * the text.
 */
#include "platform/portable/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8SequenceLength, WellFormedSequencesAndEachWayToBreakOne) {
  const struct {
    // Label streamed after a failing check, so the row that failed can be found.
    const char* what;
    std::string bytes;
    // Expected result; 0 for every malformed, overlong, surrogate or out-of-range row.
    size_t length;
  } kCases[] = {
      {"ASCII", "A", 1},
      {"the terminator", std::string(1, '\0'), 1},
      {"two bytes, smallest", "\xC2\x80", 2},
      {"two bytes, largest", "\xDF\xBF", 2},
      {"three bytes, smallest", "\xE0\xA0\x80", 3},
      {"last before the surrogates", "\xED\x9F\xBF", 3},
      {"U+FFFF", "\xEF\xBF\xBF", 3},
      {"four bytes, smallest", "\xF0\x90\x80\x80", 4},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", 4},
      {"a stray continuation byte", "\x80", 0},
      {"overlong two bytes", "\xC0\xAF", 0},
      {"overlong two bytes, C1", "\xC1\xBF", 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0},
      {"a surrogate", "\xED\xA0\x80", 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"no lead byte above F4", "\xF5\x80\x80\x80", 0},
      {"FF", "\xFF", 0},
      {"cut short", "\xE2\x82", 0},
      {"ASCII where a continuation belongs", "\xE2\x82\x41", 0},
      {"the terminator where a continuation belongs", std::string("\xF0\x9F\0\0", 4), 0},
  };
  for (const auto& c : kCases) {
    // The size passed is the string's own, so rows holding a NUL are built with explicit lengths;
    // a plain literal would stop at the first zero.
    EXPECT_EQ(
        Utf8SequenceLength(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
        c.length)
        << c.what;
  }
}

// Only the bytes it may read count: a sequence running past them is refused.
TEST(Utf8SequenceLength, ReadsNoFurtherThanAvailable) {
  const unsigned char euro[] = {0xE2, 0x82, 0xAC};
  EXPECT_EQ(Utf8SequenceLength(euro, 3), 3u);
  // Two of the euro sign's three bytes are refused even though both are valid so far.
  EXPECT_EQ(Utf8SequenceLength(euro, 2), 0u);
  EXPECT_EQ(Utf8SequenceLength(euro, 0), 0u);
}

TEST(ByteOrderMarkLength, OnlyAWholeMarkAtTheStart) {
  const struct {
    std::string text;
    size_t length;
  } kCases[] = {{"\xEF\xBB\xBF", 3}, {"\xEF\xBB\xBFline", 3}, {"line", 0},        {"", 0},
                {"\xEF\xBB", 0},     {" \xEF\xBB\xBF", 0},    {"\xEF\xBF\xBD", 0}};
  for (const auto& c : kCases) EXPECT_EQ(ByteOrderMarkLength(c.text), c.length) << c.text;
}

}  // namespace
