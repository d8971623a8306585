// POSIX side of the seam: the user's month names and the "ANSI" code page,
// which is UTF-8 here.
#include <langinfo.h>
#include <locale.h>

#include <cstring>

#include "platform/os.h"
#include "platform/portable/text.h"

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
    return user != static_cast<locale_t>(0) ? user
                                            : newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

constexpr char16_t kReplacement = 0xFFFD;

// One code point from UTF-8 at text; advances past it. Malformed input gives
// U+FFFD for its first byte, as the Windows converter does without strict flags.
uint32_t DecodeUtf8(const unsigned char*& text) {
  // The terminator is no continuation byte, so the check stops at it.
  const size_t length = Utf8SequenceLength(text, 4);
  if (length == 0) {
    ++text;
    return kReplacement;
  }
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  uint32_t code = *text++ & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) code = (code << 6) | (*text++ & 0x3F);
  return code;
}

// One code point from UTF-16; a lone surrogate gives U+FFFD.
uint32_t DecodeUtf16(const char16_t*& text) {
  const char16_t unit = *text++;
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && *text >= 0xDC00 && *text <= 0xDFFF) {
    const char16_t low = *text++;
    return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  }
  return kReplacement;
}

// Stores units while there is room; counts them always. False once out of room.
template <typename Unit>
struct Sink {
  Unit* out;
  int capacity;  // 0: count only
  int written;
  bool Put(uint32_t unit) {
    if (capacity != 0) {
      if (written >= capacity) return false;
      out[written] = static_cast<Unit>(unit);
    }
    ++written;
    return true;
  }
};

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

int OsAnsiToWide(const char* text, char16_t* out, int outUnits) {
  if (text == nullptr || outUnits < 0 || (outUnits > 0 && out == nullptr)) return 0;
  Sink<char16_t> sink{out, outUnits, 0};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (;;) {
    const uint32_t code = DecodeUtf8(p);
    bool room = true;
    if (code >= 0x10000) {
      room = sink.Put(0xD800 + ((code - 0x10000) >> 10)) && sink.Put(0xDC00 + (code & 0x3FF));
    } else {
      room = sink.Put(code);
    }
    if (!room) return 0;  // the buffer is too small
    if (code == 0) return sink.written;
  }
}

int OsWideToAnsi(const char16_t* text, char* out, int outBytes) {
  if (text == nullptr || outBytes < 0 || (outBytes > 0 && out == nullptr)) return 0;
  Sink<char> sink{out, outBytes, 0};
  const char16_t* p = text;
  for (;;) {
    const uint32_t code = DecodeUtf16(p);
    bool room = true;
    if (code < 0x80) {
      room = sink.Put(code);
    } else if (code < 0x800) {
      room = sink.Put(0xC0 | (code >> 6)) && sink.Put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      room = sink.Put(0xE0 | (code >> 12)) && sink.Put(0x80 | ((code >> 6) & 0x3F)) &&
             sink.Put(0x80 | (code & 0x3F));
    } else {
      room = sink.Put(0xF0 | (code >> 18)) && sink.Put(0x80 | ((code >> 12) & 0x3F)) &&
             sink.Put(0x80 | ((code >> 6) & 0x3F)) && sink.Put(0x80 | (code & 0x3F));
    }
    if (!room) return 0;  // the buffer is too small
    if (code == 0) return sink.written;
  }
}
