// Small text helpers every layer may use: ASCII letter case, prefixes without
// case, copies of zero-terminated text that never pass their field, and the
// shape of UTF-8 text.
#pragma once

#include <cstddef>
#include <string>

// Letters A-Z / a-z changed; every other byte (digits, punctuation, bytes
// above 0x7F) as it is.
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text after `prefix` when `text` begins with it, ASCII letters compared
// without case; nullptr otherwise.
inline const char* AfterPrefixIgnoringCase(const char* text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return nullptr;
  }
  return text + i;
}

// Whether two texts are equal, ASCII letters compared without case.
inline bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Copies zero-terminated text of at most `capacity` units, terminator
// included; a longer text is cut and terminated. Nothing when capacity is 0.
template <typename Unit>
void CopyTextBounded(Unit* dest, const Unit* source, size_t capacity) {
  if (capacity == 0) return;
  size_t i = 0;
  for (; i + 1 < capacity && source[i] != 0; ++i) dest[i] = source[i];
  dest[i] = 0;
}

// Where the text after a leading UTF-8 byte order mark begins: 3 when the
// text starts with one, else 0.
size_t ByteOrderMarkLength(const std::string& text);

// The length (1 to 4) of the well-formed UTF-8 sequence at `text`, of which
// `available` bytes may be read; 0 when the bytes there are no such sequence:
// a stray or truncated one, an overlong form, a surrogate or past U+10FFFF.
size_t Utf8SequenceLength(const unsigned char* text, size_t available);
