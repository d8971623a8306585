// What the rate plot must be whatever the log holds: clean UTF-8 and
// well-formed SVG whose coordinates are finite numbers.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// UTF-8 without control characters other than line end and tab.
inline bool IsCleanUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Carriage return is refused along with the other controls below 0x20; only newline and tab
      // pass.
      if (c < 0x20 && c != '\n' && c != '\t') return false;
      if (c == 0x7F) return false;
      ++i;
      continue;
    }
    // The lead byte sets how many continuation bytes follow. For example, 0xE2 gives 2. Stray
    // continuation bytes 0x80–0xBF, 0xC0, 0xC1 and 0xF5–0xFF give -1.
    const int extra = c >= 0xC2 && c <= 0xDF   ? 1
                      : c >= 0xE0 && c <= 0xEF ? 2
                      : c >= 0xF0 && c <= 0xF4 ? 3
                                               : -1;
    // Fails when the last continuation byte would be at or past the end. With size 2, i 0 and
    // extra 2, 2 >= 2 refuses the cut-off sequence.
    if (extra < 0 || i + extra >= text.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += 1 + extra;
  }
  return true;
}

inline bool IsFiniteNumber(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double value = strtod(text.c_str(), &end);
  // The whole text must parse, so "12px" fails on end. strtod turns "1e999" into infinity, which
  // isfinite refuses.
  return *end == '\0' && std::isfinite(value);
}

// Tags nest and close, attribute values are quoted, and every coordinate is a
// finite number.
inline bool IsWellFormedSvg(const std::string& svg) {
  static const char* const kNumeric[] = {"x",  "y",  "x1", "y1",    "x2",    "y2",
                                         "cx", "cy", "r",  "width", "height"};
  std::vector<std::string> open;
  size_t at = 0;
  while ((at = svg.find('<', at)) != std::string::npos) {
    const size_t end = svg.find('>', at);
    if (end == std::string::npos) return false;
    std::string tag = svg.substr(at + 1, end - at - 1);
    at = end + 1;
    if (tag.empty()) return false;
    // Processing instructions such as the XML declaration are skipped and never pushed.
    if (tag[0] == '?') continue;
    if (tag[0] == '/') {
      // A closing tag must name exactly the most recently opened tag.
      if (open.empty() || open.back() != tag.substr(1)) return false;
      open.pop_back();
      continue;
    }
    const bool selfClosing = tag.back() == '/';
    if (selfClosing) tag.pop_back();
    // With no space there are no attributes; nameEnd is npos, so the whole tag is the name and the
    // loop below does not run.
    const size_t nameEnd = tag.find(' ');
    const std::string name = tag.substr(0, nameEnd);
    size_t p = nameEnd;
    while (p != std::string::npos && p < tag.size()) {
      while (p < tag.size() && tag[p] == ' ') ++p;
      if (p >= tag.size()) break;
      const size_t equals = tag.find("=\"", p);
      if (equals == std::string::npos) return false;
      const size_t close = tag.find('"', equals + 2);
      if (close == std::string::npos) return false;
      const std::string attribute = tag.substr(p, equals - p);
      const std::string value = tag.substr(equals + 2, close - equals - 2);
      for (const char* numeric : kNumeric)
        if (attribute == numeric && value.back() != '%' && !IsFiniteNumber(value)) return false;
      p = close + 1;
    }
    if (!selfClosing) open.push_back(name);
  }
  // Any tag still open at the end makes the document ill-formed.
  return open.empty();
}
