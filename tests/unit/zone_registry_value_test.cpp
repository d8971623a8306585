/*
 * Checks how ReadRegistryValue copies the value "V" from an in-memory registry into a caller's
 * field of a given capacity. Each parameterised case seeds the value, reads it into a buffer that
 * has 16 guard bytes past the capacity, and compares the status, the length written back and the
 * field's bytes. It then requires every guard byte to survive. UTF-16 text comes back as
 * single-byte characters with a zero inside the field, while binary values are copied up to the
 * capacity. A second test checks the reported type and a null type pointer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zone_test_support.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr char kKey[] = "SOFTWARE\\Test";
// Fill byte for every byte the read must leave alone; a case's expected field uses it wherever
// nothing should be written.
constexpr uint8_t kGuard = 0xA5;

struct ValueCase {
  const char* description;
  std::function<void()> setUp;  // puts the value "V" under kKey
  // Passed both as the field's size and as the incoming length.
  uint32_t capacity;
  // Expected return code of the read.
  long status;
  std::vector<uint8_t> field;  // the destination's first capacity bytes afterwards
  uint32_t length;             // the length afterwards
};

// Copies byte for byte, so zeros embedded through the (pointer, count) string constructor are
// kept.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::vector<uint8_t> Guards(size_t count) { return std::vector<uint8_t>(count, kGuard); }
std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ReadRegistryValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReadRegistryValueTest, FitsTheValueToTheFieldAndNeverWritesPastIt) {
  const ValueCase& c = GetParam();
  // Each case starts from an empty registry so no earlier value leaks in, and the key must exist
  // before setUp writes "V" under it.
  FakeRegistryReset();
  FakeRegistryAddKey(kKey);
  c.setUp();
  OsRegKey key = 0;
  ASSERT_EQ(OsRegOpenKeyExA(OS_HKEY_LOCAL_MACHINE, kKey, &key), OS_ERROR_SUCCESS);

  // With capacity 0 the whole buffer is guard bytes, so any write at all fails the check below.
  std::vector<uint8_t> buffer(c.capacity + 16, kGuard);
  // Comes back unchanged on failure, as the text's count on success, or as the stored size when
  // binary data exceeds the field.
  uint32_t length = c.capacity;
  uint32_t type = 99;
  // Values over 16000 bytes fail with OS_ERROR_MORE_DATA and leave field and length as they were,
  // while exactly 16000 succeeds. Binary larger than the field also succeeds, filling it and
  // reporting its full size: 6 bytes into 4 give length 6.
  EXPECT_EQ(ReadRegistryValue(key, "V", nullptr, &type, buffer.data(), &length), c.status);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + c.capacity), c.field);
  for (size_t i = c.capacity; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << "byte " << i;
  OsRegCloseKey(key);
}

// Lengths follow the stored form: "abc" stored with its terminator reports 4, stored without one
// reports 3 though a zero still follows it. Overflowing text is cut so its last byte is a zero and
// reports the capacity with success: 70 'm' into 64 gives 63 'm', a zero and 64.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadRegistryValueTest,
    ::testing::Values(
        ValueCase{"text that fits, with its terminator",
                  [] { FakeRegistrySetString(kKey, "V", "abc"); }, 8, OS_ERROR_SUCCESS,
                  Concat(Bytes(std::string("abc\0", 4)), Guards(4)), 4},
        ValueCase{"text that fits, stored without a terminator, gets one",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_SZ, Utf16Bytes("abc")); }, 8,
                  OS_ERROR_SUCCESS, Concat(Bytes(std::string("abc\0", 4)), Guards(4)), 3},
        ValueCase{"text filling the field exactly without a terminator is cut by one",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_SZ, Utf16Bytes("abcdefgh")); }, 8,
                  OS_ERROR_SUCCESS, Bytes(std::string("abcdefg\0", 8)), 8},
        ValueCase{"text with its terminator filling the field exactly",
                  [] { FakeRegistrySetString(kKey, "V", "abcdefg"); }, 8, OS_ERROR_SUCCESS,
                  Bytes(std::string("abcdefg\0", 8)), 8},
        ValueCase{"text longer than the field",
                  [] { FakeRegistrySetString(kKey, "V", std::string(70, 'm')); }, 64,
                  OS_ERROR_SUCCESS, Concat(Bytes(std::string(63, 'm')), {0}), 64},
        ValueCase{"expandable text longer than the field",
                  [] {
                    // No expansion happens: capacity 4 keeps "%PA" and a zero.
                    FakeRegistrySetValue(kKey, "V", OS_REG_EXPAND_SZ, Utf16Bytes("%PATH%xyz"));
                  },
                  4, OS_ERROR_SUCCESS, Bytes(std::string("%PA\0", 4)), 4},
        ValueCase{"multi-text longer than the field ends in two zeros",
                  [] {
                    // Only "one" survives in 6 bytes and the rest of the field is zeros, so the
                    // list still ends in two zeros.
                    FakeRegistrySetValue(kKey, "V", OS_REG_MULTI_SZ,
                                         Utf16Bytes(std::string("one\0two\0\0", 9)));
                  },
                  6, OS_ERROR_SUCCESS, Bytes(std::string("one\0\0\0", 6)), 6},
        ValueCase{"multi-text that fits without its final zero gets it",
                  [] {
                    // Stored with one closing zero; a second is written after it while the length
                    // stays at the stored count of 3.
                    FakeRegistrySetValue(kKey, "V", OS_REG_MULTI_SZ,
                                         Utf16Bytes(std::string("ab\0", 3)));
                  },
                  6, OS_ERROR_SUCCESS, Concat(Bytes(std::string("ab\0\0", 4)), Guards(2)), 3},
        ValueCase{"empty text", [] { FakeRegistrySetValue(kKey, "V", OS_REG_SZ, {}); }, 4,
                  OS_ERROR_SUCCESS, Concat({0}, Guards(3)), 0},
        ValueCase{"binary that fits is copied as stored",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_BINARY, {1, 2, 3}); }, 4,
                  OS_ERROR_SUCCESS, {1, 2, 3, kGuard}, 3},
        ValueCase{"binary longer than the field reports its full size",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_BINARY, {1, 2, 3, 4, 5, 6}); }, 4,
                  OS_ERROR_SUCCESS, {1, 2, 3, 4}, 6},
        ValueCase{"value longer than the private buffer",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_BINARY, std::vector<uint8_t>(16001, 7)); },
                  4, OS_ERROR_MORE_DATA, Guards(4), 4},
        ValueCase{"value of exactly the private buffer",
                  [] { FakeRegistrySetValue(kKey, "V", OS_REG_BINARY, std::vector<uint8_t>(16000, 7)); },
                  4, OS_ERROR_SUCCESS, {7, 7, 7, 7}, 16000},
        ValueCase{"missing value", [] {}, 4, OS_ERROR_FILE_NOT_FOUND, Guards(4), 4},
        ValueCase{"registry error", [] {
                    FakeRegistrySetString(kKey, "V", "abc");
                    // Every query of "V" now fails with 5, which the read returns unchanged
                    // without writing.
                    FakeRegistryFailQuery(kKey, "V", 5);
                  },
                  4, 5, Guards(4), 4},
        ValueCase{"text into a field of no bytes",
                  [] { FakeRegistrySetString(kKey, "V", "abc"); }, 0, OS_ERROR_SUCCESS, {}, 4}));

// The read succeeds for "v" although the value is stored as "V", so the lookup ignores letter
// case, and it also accepts a null type pointer.
TEST(ReadRegistryValueType, ReportsTheStoredType) {
  FakeRegistryReset();
  FakeRegistrySetValue(kKey, "V", OS_REG_DWORD, {1, 0, 0, 0});
  OsRegKey key = 0;
  ASSERT_EQ(OsRegOpenKeyExA(OS_HKEY_LOCAL_MACHINE, kKey, &key), OS_ERROR_SUCCESS);
  uint8_t data[4];
  uint32_t length = sizeof data;
  uint32_t type = 0;
  ASSERT_EQ(ReadRegistryValue(key, "v", nullptr, &type, data, &length), OS_ERROR_SUCCESS);
  EXPECT_EQ(type, OS_REG_DWORD);
  EXPECT_EQ(ReadRegistryValue(key, "v", nullptr, nullptr, data, &length), OS_ERROR_SUCCESS);
  OsRegCloseKey(key);
}

}  // namespace
