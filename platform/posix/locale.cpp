// POSIX side of the seam: the user's month names.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/os.h"

namespace {

constexpr int kMonthNames = 16;  // January .. December, then Jan .. Apr

nl_item MonthItem(int n) {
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
  return n < 12 ? kFull[n] : kShort[n - 12];
}

// The user's time locale (LC_ALL, then LC_TIME, then LANG); "C" when that
// names no installed locale. Kept for the process.
locale_t UserTimeLocale() {
  static locale_t locale = [] {
    locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    return user != static_cast<locale_t>(0)
               ? user
               : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

}  // namespace

bool OsMonthName(int n, char* buffer, size_t size) {
  if (n < 0 || n >= kMonthNames || buffer == nullptr) return false;
  const char* name = nl_langinfo_l(MonthItem(n), UserTimeLocale());
  if (name == nullptr) return false;
  const size_t needed = strlen(name) + 1;
  if (needed > size) return false;
  memcpy(buffer, name, needed);
  return true;
}
