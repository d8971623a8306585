// POSIX side of the seam: the user's month names.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/os.h"

namespace {

constexpr uint32_t kFullMonthFirst = OS_LOCALE_SMONTHNAME1;      // January .. December
constexpr uint32_t kShortMonthFirst = OS_LOCALE_SMONTHNAME1 + 12;  // Jan .. Dec

nl_item MonthItem(uint32_t item) {
#ifdef ALTMON_1
  // The names on their own (nominative), as the Windows items give them.
  static const nl_item kFull[] = {ALTMON_1, ALTMON_2, ALTMON_3, ALTMON_4,  ALTMON_5,  ALTMON_6,
                                  ALTMON_7, ALTMON_8, ALTMON_9, ALTMON_10, ALTMON_11, ALTMON_12};
#else
  static const nl_item kFull[] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                  MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
#endif
  static const nl_item kShort[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                   ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  if (item >= kFullMonthFirst && item < kFullMonthFirst + 12) return kFull[item - kFullMonthFirst];
  return kShort[item - kShortMonthFirst];
}

// The user's time locale (LC_ALL, then LC_TIME, then LANG); "C" when that
// names no installed locale. Kept for the process.
locale_t UserTimeLocale() {
  static locale_t locale = [] {
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    return user != static_cast<locale_t>(0) ? user
                                            : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace

int OsGetLocaleInfoA(uint32_t item, char* buffer, int size) {
  if (item < kFullMonthFirst || item >= kShortMonthFirst + 12 || size < 0) return 0;
  const char* name = nl_langinfo_l(MonthItem(item), UserTimeLocale());
  if (name == nullptr) return 0;
  const int needed = static_cast<int>(strlen(name)) + 1;
  if (size == 0) return needed;  // the size the name needs
  if (buffer == nullptr || needed > size) return 0;
  memcpy(buffer, name, static_cast<size_t>(needed));
  return needed;
}
