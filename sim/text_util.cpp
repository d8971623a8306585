// The parsers take the whole text or nothing: a number followed by anything is refused.
#include "text_util.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

// One more line than this makes the whole file too large.
constexpr int kMaxTextLines = 100000;
constexpr size_t kMaxTextLineLength = 65536;

// The next line of in, without its end, in line; false at the end of the input. At most
// kMaxTextLineLength characters of a line are read: tooLong says the line is longer.
bool ReadTextLine(std::istream& in, std::string& line, bool& tooLong) {
  // A line of exactly kMaxTextLineLength characters still passes: a newline as the next character
  // ends the loop before the length check. tooLong is set only when a further non-newline
  // character follows. A '\r' stays in the line. A last line with no newline is still returned,
  // because any is set.
  line.clear();
  tooLong = false;
  bool any = false;
  char c = 0;
  while (in.get(c)) {
    any = true;
    if (c == '\n') break;
    if (line.size() == kMaxTextLineLength) {
      tooLong = true;
      break;
    }
    line.push_back(c);
  }
  return any;
}

}  // namespace

// Each byte becomes two digits, indexed by its high and low nibble. count * 3 is reserved, one
// more than needed.
std::string HexBytes(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) {
    if (i) text.push_back(' ');
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return text;
}

static int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Separators may stand only between whole bytes. "ff-06" gives {0xff, 0x06}, but "f f" fails
// because a byte's digits are split. Empty text or text of separators only gives no bytes and
// true.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int high = -1;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == ':' || c == ',' || c == '-' || c == '.') {
      if (high >= 0) return false;  // a byte is always two adjacent digits
      continue;
    }
    int value = HexDigitValue(c);
    if (value < 0) return false;
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return high < 0;
}

// An optional sign, then an optional 0x, then at least one digit. So "-" and "0x" alone are
// refused. HexDigitValue serves decimal too: digit >= base refuses 'a' in "12a". Example: "-0x1F"
// gives base 16, magnitude 31, value -31.
bool ParseInteger(const std::string& raw, long long& value) {
  std::string text = TrimText(raw);
  if (text.empty()) return false;
  size_t pos = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    pos = 1;
  }
  int base = 10;
  if (text.size() > pos + 1 && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  if (pos >= text.size()) return false;
  unsigned long long magnitude = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    int digit = HexDigitValue(text[i]);
    if (digit < 0 || digit >= base) return false;
    // This holds magnitude * base + digit at or below 0x7FFFFFFFFFFFFFFF without overflowing. The
    // limit is the same for negatives, so the smallest long long itself is refused.
    if (magnitude > (0x7FFFFFFFFFFFFFFFULL - static_cast<unsigned>(digit)) / base) return false;
    magnitude = magnitude * base + digit;
  }
  value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
  return true;
}

// The character filter refuses forms strtod would accept, such as exponents, "inf", "nan" and hex
// floats. The end check then refuses text like "1.2.3" or "1-2", and errno catches values out of
// range.
bool ParseDecimal(const std::string& raw, double& value) {
  std::string text = TrimText(raw);
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+')) return false;
  }
  errno = 0;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Only space, tab, CR and LF are trimmed. An all-blank text gives an empty string.
std::string TrimText(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end &&
         (text[begin] == ' ' || text[begin] == '\t' || text[begin] == '\r' || text[begin] == '\n'))
    ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' ||
                         text[end - 1] == '\n'))
    --end;
  return text.substr(begin, end - begin);
}

bool ReadTextLines(const std::string& option, const std::string& path,
                   const LineHandler& handleLine, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = option + ": cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  bool tooLong = false;
  while (ReadTextLine(in, line, tooLong)) {
    ++number;
    if (number > kMaxTextLines || tooLong) {
      why = option + ": " + path + " is too large";
      return false;
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (!handleLine(number, line, why)) return false;
  }
  return true;
}

// Each item is trimmed, and empty items stay. "a,,b" gives {"a", "", "b"}, a trailing sep gives an
// empty last item, and empty text gives {""}.
std::vector<std::string> SplitText(const std::string& text, char sep) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    size_t found = text.find(sep, start);
    if (found == std::string::npos) {
      items.push_back(TrimText(text.substr(start)));
      return items;
    }
    items.push_back(TrimText(text.substr(start, found - start)));
    start = found + 1;
  }
}
