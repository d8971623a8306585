// The GMT offset written in a zone's display text, both ways: see gmt_offset.h.
#include "platform/portable/gmt_offset.h"

#include <cstdio>
#include <cstring>

namespace {

// A decimal number starting at text + at (blanks skipped, optional sign, digits
// up to the first other character); 0 when at lies past the end of the text or
// no digit follows. Large numbers saturate instead of overflowing.
int ReadNumber(const char* text, size_t length, size_t at) {
  if (at >= length) return 0;
  const char* p = text + at;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value < 100000) value = value * 10 + (*p - '0');
  }
  return negative ? -value : value;
}

}  // namespace

int ParseGmtOffset(const char* display) {
  const char* found = strstr(display, "(GMT");
  if (found == nullptr) return kNoGmtOffset;
  size_t length = strlen(display);
  size_t signAt = static_cast<size_t>(found - display) + 4;
  char sign = display[signAt];  // the terminator at worst
  if (sign == ')') return 0;
  int hours = ReadNumber(display, length, signAt + 1);
  int minutes = ReadNumber(display, length, signAt + 4);
  if (sign == '+') return 60 * hours + minutes;
  return -(60 * hours) - minutes;
}

void FormatGmtOffset(long long minutesEast, char* text, size_t capacity) {
  if (capacity == 0) return;
  const char sign = minutesEast < 0 ? '-' : '+';
  const long long magnitude = minutesEast < 0 ? -minutesEast : minutesEast;
  snprintf(text, capacity, "(GMT%c%02lld:%02lld)", sign, magnitude / 60, magnitude % 60);
}

void BuildZoneDisplay(int32_t bias, const char* keyName, char* display, size_t capacity) {
  if (capacity == 0) return;
  // East of GMT is a negative bias; a bias of under an hour keeps its sign.
  char offset[48];
  FormatGmtOffset(-static_cast<long long>(bias), offset, sizeof offset);
  snprintf(display, capacity, "%s %s", offset, keyName);
}
