// The POSIX locale and code-page functions: month names of the user's locale
// and UTF-8 as the "ANSI" code page, with the Windows size contracts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os.h"

namespace {

TEST(PosixLocaleTest, MonthNamesComeFullThenAbbreviated) {
  // The test runs under the C locale unless LC_ALL says otherwise; its names
  // are the English ones.
  const char* lcAll = getenv("LC_ALL");
  if (lcAll != nullptr && strcmp(lcAll, "C") != 0 && strcmp(lcAll, "C.UTF-8") != 0)
    GTEST_SKIP() << "LC_ALL=" << lcAll;
  const char* lang = getenv("LANG");
  if (lcAll == nullptr && lang != nullptr && strncmp(lang, "C", 1) != 0 && strncmp(lang, "en", 2) != 0)
    GTEST_SKIP() << "LANG=" << lang;
  struct Month {
    int n;
    const char* name;
  };
  const Month months[] = {{0, "January"}, {11, "December"}, {12, "Jan"}, {15, "Apr"}};
  for (const Month& m : months) {
    char buffer[64];
    EXPECT_TRUE(OsMonthName(m.n, buffer, sizeof buffer)) << m.n;
    EXPECT_STREQ(buffer, m.name);
  }
}

TEST(PosixLocaleTest, AMonthNameNeedsRoomForItsZeroAndAKnownNumber) {
  char buffer[64];
  ASSERT_TRUE(OsMonthName(0, buffer, sizeof buffer));
  const size_t needed = strlen(buffer) + 1;
  EXPECT_FALSE(OsMonthName(0, buffer, needed - 1));  // too small
  EXPECT_TRUE(OsMonthName(0, buffer, needed));
  EXPECT_FALSE(OsMonthName(-1, buffer, sizeof buffer));
  EXPECT_FALSE(OsMonthName(16, buffer, sizeof buffer));
}

TEST(PosixCodePageTest, Utf8AndUtf16RoundTrip) {
  const char* texts[] = {"", "Pacific Standard Time", "K\xC3\xB6ln \xE2\x82\xAC",
                         "\xF0\x9F\x98\x80 beyond the BMP"};
  for (const char* text : texts) {
    const int units = OsAnsiToWide(text, nullptr, 0);
    ASSERT_GT(units, 0) << text;
    std::u16string wide(static_cast<size_t>(units), u'x');
    ASSERT_EQ(OsAnsiToWide(text, &wide[0], units), units);
    EXPECT_EQ(wide.back(), 0);
    const int bytes = OsWideToAnsi(wide.c_str(), nullptr, 0);
    ASSERT_EQ(bytes, static_cast<int>(strlen(text)) + 1) << text;
    std::string back(static_cast<size_t>(bytes), 'x');
    ASSERT_EQ(OsWideToAnsi(wide.c_str(), &back[0], bytes), bytes);
    EXPECT_STREQ(back.c_str(), text);
  }
  EXPECT_EQ(OsAnsiToWide("\xF0\x9F\x98\x80", nullptr, 0), 3);  // a surrogate pair and the zero
}

TEST(PosixCodePageTest, TooSmallABufferGivesZero) {
  char16_t wide[4];
  EXPECT_EQ(OsAnsiToWide("abcd", wide, 4), 0);
  EXPECT_EQ(OsAnsiToWide("abc", wide, 4), 4);
  char narrow[3];
  EXPECT_EQ(OsWideToAnsi(u"\u00e9", narrow, 2), 0);  // two bytes and the zero need three
  EXPECT_EQ(OsWideToAnsi(u"\u00e9", narrow, 3), 3);
}

TEST(PosixCodePageTest, MalformedInputBecomesTheReplacementCharacter) {
  struct Case {
    const char* text;
    std::u16string wide;
  };
  const Case cases[] = {
      {"a\xFFz", u"a\uFFFDz"},          // a byte that starts nothing
      {"a\xC3", u"a\uFFFD"},            // cut short by the end
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // an overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
  };
  for (const Case& c : cases) {
    char16_t wide[16];
    const int units = OsAnsiToWide(c.text, wide, 16);
    ASSERT_GT(units, 0);
    EXPECT_EQ(std::u16string(wide, static_cast<size_t>(units) - 1), c.wide);
  }
  const char16_t lone[] = {u'a', 0xD800, u'b', 0};
  char narrow[16];
  ASSERT_EQ(OsWideToAnsi(lone, narrow, sizeof narrow), 6);
  EXPECT_STREQ(narrow, "a\xEF\xBF\xBD" "b");
}

}  // namespace
