// The INI reading rules shared by the POSIX reader, the test double and the
// HEQ parameter tool's reading of numbers.
#include "platform/portable/ini_rules.h"

#include <algorithm>
#include <cstring>

#include "platform/portable/text.h"

namespace {

// Case-insensitive (ASCII) equality of a string and a zero-terminated name. Hitting b's end early
// fails, and the final test fails when b is longer: "Main" equals "MAIN" but not "Mains".
bool SameNameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return b[i] == '\0';
}

// '\r' counts as a blank, so trimming removes the CR of a CR LF line end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Walks the entries in order. Header entries (empty key) switch `inside`, and the first matching
// key of the first matching section is returned. The pointer points into `entries`.
const IniEntry* Find(const std::vector<IniEntry>& entries, const char* section, const char* key) {
  bool inside = false;
  for (const IniEntry& entry : entries) {
    if (entry.key.empty()) {
      // Only the first section of that name is searched.
      if (inside) return nullptr;
      inside = SameNameIgnoringCase(entry.section, section);
      continue;
    }
    if (inside && SameNameIgnoringCase(entry.key, key)) return &entry;
  }
  return nullptr;
}

// Only the first 29 characters of a value reach the Windows reader's number.
constexpr size_t kReaderSeesChars = 29;
// Beyond every field's range; keeps the arithmetic far from overflow.
constexpr int64_t kMagnitudeCap = int64_t{1} << 40;

// 99 is above every base, so any other character ends ParseIniNumber's digit loop; 'a'..'f'
// (10..15) also end a decimal number.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::vector<IniEntry> ParseIniText(const std::string& text) {
  std::vector<IniEntry> entries;
  std::string section;
  bool inSection = false;
  size_t pos = ByteOrderMarkLength(text);
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    // Moves past the '\n'. A last line without one ends the loop by running past the text's end.
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // "[Main]x" names "Main"; an unclosed "[Main" takes the rest of the line as the name.
      section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inSection = true;
      entries.push_back({section, "", ""});
      continue;
    }
    size_t equals = line.find('=');
    // Without '=', substr(0, npos) makes the whole line the key, with an empty value. A line like
    // "=5" has an empty key and is dropped below.
    IniEntry entry{inSection ? section : "", Trim(line.substr(0, equals)), ""};
    if (equals != std::string::npos) {
      std::string value = Trim(line.substr(equals + 1));
      // A value of at least two characters loses one matching pair: 'a' becomes a, but "a' stays
      // as written.
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      entry.value = value;
    }
    if (!entry.key.empty()) entries.push_back(entry);
  }
  return entries;
}

bool IniHasSection(const std::vector<IniEntry>& entries) {
  for (const IniEntry& entry : entries)
    if (entry.key.empty() && !entry.section.empty()) return true;
  return false;
}

// A missing key and an empty value both give the default. Any other text gives its readAs even
// when it is not whole: "12abc" reads as 12.
void IniValueOf(const std::vector<IniEntry>& entries, const char* section, const char* key,
                int32_t defaultValue, OsIniValue* value) {
  const IniEntry* entry = Find(entries, section, key);
  const std::string text = entry ? entry->value : "";
  value->length = std::min(text.size(), sizeof value->text - 1);
  memcpy(value->text, text.data(), value->length);
  value->text[value->length] = '\0';
  value->readAs =
      text.empty() ? static_cast<uint32_t>(defaultValue) : ParseIniNumber(text.c_str()).readAs;
}

std::vector<std::string> IniKeysOf(const std::vector<IniEntry>& entries, const char* section) {
  std::vector<std::string> keys;
  bool inside = false;
  for (const IniEntry& entry : entries) {
    if (entry.key.empty()) {
      // Ends at the header after the first matching section, so a later section of the same name
      // adds no keys.
      if (inside) break;
      inside = SameNameIgnoringCase(entry.section, section);
      continue;
    }
    if (inside) keys.push_back(entry.key);
  }
  return keys;
}

std::vector<std::string> IniSectionsOf(const std::vector<IniEntry>& entries) {
  std::vector<std::string> sections;
  for (const IniEntry& entry : entries)
    if (entry.key.empty() && !entry.section.empty()) sections.push_back(entry.section);
  return sections;
}

// Trace of " -0x1F ;c": the blank is skipped, the value is negative, the base is 16, digits 1 and
// F give 31, then the blank and ';' make it whole. The result is value -31 and readAs 0u - 31 =
// 4294967265.
IniNumber ParseIniNumber(const char* text) {
  size_t i = 0;
  while (text[i] == ' ' || text[i] == '\t') ++i;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  bool readerSeesDigits = true;
  if (text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    // The Windows reader stops at an upper-case 'X': "0X10" reads as 0.
    readerSeesDigits = text[i + 1] == 'x';
    // "0x" followed by no hex digit leaves `digits` at 0, so the text is not whole.
    i += 2;
  }
  int64_t magnitude = 0;
  uint32_t seen = 0;  // wraps, as the Windows reader's number does
  size_t digits = 0;
  for (; DigitValue(text[i]) < base; ++i, ++digits) {
    // Once the magnitude reaches 2^40 it stays there, because the min holds every later step at
    // the cap.
    magnitude = std::min(magnitude * base + DigitValue(text[i]), kMagnitudeCap);
    // `i` counts from the text's start, including blanks, sign and prefix, so only digits within
    // the first 29 characters add to `seen`.
    if (readerSeesDigits && i < kReaderSeesChars)
      seen = seen * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(text[i]));
  }
  while (text[i] == ' ' || text[i] == '\t') ++i;
  IniNumber number;
  number.whole = digits > 0 && (text[i] == '\0' || text[i] == ';');
  number.value = negative ? -magnitude : magnitude;
  // Negating the unsigned value wraps modulo 2^32, matching a 32-bit reader.
  number.readAs = negative ? 0u - seen : seen;
  return number;
}
