// The GMT offset written in a zone's display text, both ways: the sort key read
// from "(GMT+05:45) ..." and the text built from a bias when "Display" is missing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zones/zone_catalogue.h"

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

void BuildZoneDisplay(int32_t bias, const char* keyName, char* display, size_t capacity) {
  if (capacity == 0) return;
  // East of GMT is a negative bias; a bias of under an hour keeps its sign.
  char sign = bias > 0 ? '-' : '+';
  long long magnitude = bias < 0 ? -static_cast<long long>(bias) : bias;
  long long hours = magnitude / 60;
  long long minutes = magnitude % 60;
  snprintf(display, capacity, "(GMT%c%02lld:%02lld) %s", sign, hours, minutes, keyName);
}
