// The GMT offset written in a zone's display text, both ways: the
// "(GMT+05:45)" text and the minutes read back from one.
#pragma once

#include <cstddef>
#include <cstdint>

// "(GMT+hh:mm)" for a zone minutesEast east of GMT ("-" west of it, "+" for
// GMT itself). Bounded by capacity, always terminated.
void FormatGmtOffset(long long minutesEast, char* text, size_t capacity);

// The display text of a zone that has none of its own: its offset from the
// bias (UTC = local + bias) and the key name, e.g. "(GMT+05:30) India".
void BuildZoneDisplay(int32_t bias, const char* keyName, char* display, size_t capacity);

// The minutes east of GMT written after the first "(GMT" of a display text:
// the sign character right after it, then hours from the next character and
// minutes from four characters after the sign. -6000 when the text holds no
// "(GMT"; 0 for "(GMT)".
int ParseGmtOffset(const char* display);
constexpr int kNoGmtOffset = -6000;
