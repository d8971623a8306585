// The POSIX locale functions: month names of the user's locale, with the
// Windows size contracts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/os.h"

namespace {

TEST(PosixLocaleTest, MonthNamesComeInTheWindowsItemOrder) {
  // The test runs under the C locale unless LC_ALL says otherwise; its names
  // are the English ones.
  const char* lcAll = getenv("LC_ALL");
  if (lcAll != nullptr && strcmp(lcAll, "C") != 0 && strcmp(lcAll, "C.UTF-8") != 0)
    GTEST_SKIP() << "LC_ALL=" << lcAll;
  const char* lang = getenv("LANG");
  if (lcAll == nullptr && lang != nullptr && strncmp(lang, "C", 1) != 0 && strncmp(lang, "en", 2) != 0)
    GTEST_SKIP() << "LANG=" << lang;
  struct Item {
    uint32_t item;
    const char* name;
  };
  const Item items[] = {{OS_LOCALE_SMONTHNAME1, "January"},
                        {OS_LOCALE_SMONTHNAME1 + 11, "December"},
                        {OS_LOCALE_SMONTHNAME1 + 12, "Jan"},
                        {OS_LOCALE_SMONTHNAME1 + 15, "Apr"}};
  for (const Item& i : items) {
    char buffer[64];
    EXPECT_EQ(OsGetLocaleInfoA(i.item, buffer, sizeof buffer), static_cast<int>(strlen(i.name)) + 1);
    EXPECT_STREQ(buffer, i.name);
  }
}

TEST(PosixLocaleTest, SizesAndUnknownItemsFollowGetLocaleInfo) {
  char buffer[64];
  const int needed = OsGetLocaleInfoA(OS_LOCALE_SMONTHNAME1, nullptr, 0);
  ASSERT_GT(needed, 1);
  EXPECT_EQ(OsGetLocaleInfoA(OS_LOCALE_SMONTHNAME1, buffer, needed - 1), 0);  // too small
  EXPECT_EQ(OsGetLocaleInfoA(OS_LOCALE_SMONTHNAME1, buffer, needed), needed);
  EXPECT_EQ(OsGetLocaleInfoA(OS_LOCALE_SMONTHNAME1 - 1, buffer, sizeof buffer), 0);
  EXPECT_EQ(OsGetLocaleInfoA(OS_LOCALE_SMONTHNAME1 + 24, buffer, sizeof buffer), 0);
}

}  // namespace
