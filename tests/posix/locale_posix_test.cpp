// The POSIX locale functions: month names of the user's locale, with the
// Windows size contracts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os.h"

namespace {

TEST(PosixLocaleTest, MonthNamesComeFullThenAbbreviated) {
  // The test runs under the C locale unless LC_ALL says otherwise; its names
  // are the English ones.
  const char* lcAll = getenv("LC_ALL");
  if (lcAll != nullptr && strcmp(lcAll, "C") != 0 && strcmp(lcAll, "C.UTF-8") != 0)
    GTEST_SKIP() << "LC_ALL=" << lcAll;
  const char* lang = getenv("LANG");
  if (lcAll == nullptr && lang != nullptr && strncmp(lang, "C", 1) != 0 &&
      strncmp(lang, "en", 2) != 0)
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

}  // namespace
