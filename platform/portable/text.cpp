#include "platform/portable/text.h"

size_t ByteOrderMarkLength(const std::string& text) {
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

size_t Utf8SequenceLength(const unsigned char* text, size_t available) {
  if (available == 0) return 0;
  const unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  // The second byte's range also rules out overlong forms (after E0, F0),
  // surrogates (after ED) and code points past U+10FFFF (after F4).
  size_t length = 0;
  unsigned char secondLow = 0x80, secondHigh = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) secondLow = 0xA0;
    if (lead == 0xED) secondHigh = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) secondLow = 0x90;
    if (lead == 0xF4) secondHigh = 0x8F;
  } else {
    return 0;
  }
  if (length > available) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char low = k == 1 ? secondLow : 0x80;
    const unsigned char high = k == 1 ? secondHigh : 0xBF;
    if (text[k] < low || text[k] > high) return 0;
  }
  return length;
}
