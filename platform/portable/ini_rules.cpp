// The INI reading rules shared by the POSIX reader and the test double.
#include "platform/portable/ini_rules.h"

#include <cstring>

#include "platform/portable/text.h"

namespace {

bool SameNameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == '\0' || AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return b[i] == '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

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

uint32_t CopyCut(const std::string& text, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  uint32_t length = text.size() > size - 1 ? size - 1 : static_cast<uint32_t>(text.size());
  memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

std::vector<IniEntry> ParseIniText(const std::string& text) {
  std::vector<IniEntry> entries;
  std::string section;
  bool inSection = false;
  size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      inSection = true;
      entries.push_back({section, "", ""});
      continue;
    }
    size_t equals = line.find('=');
    IniEntry entry{inSection ? section : "", Trim(line.substr(0, equals)), ""};
    if (equals != std::string::npos) {
      std::string value = Trim(line.substr(equals + 1));
      if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
      entry.value = value;
    }
    if (!entry.key.empty()) entries.push_back(entry);
  }
  return entries;
}

uint32_t IniSectionNames(const std::vector<IniEntry>& entries, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string list;
  std::vector<const std::string*> seen;
  for (const IniEntry& entry : entries) {
    if (!entry.key.empty() || entry.section.empty()) continue;
    bool duplicate = false;
    for (const std::string* name : seen)
      duplicate = duplicate || SameNameIgnoringCase(*name, entry.section.c_str());
    if (duplicate) continue;
    seen.push_back(&entry.section);
    list += entry.section;
    list += '\0';
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  if (list.size() + 1 > size) {
    // Cut: as many bytes as fit before the final two zeros.
    memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
  }
  memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  if (list.empty()) buffer[1] = '\0';
  return static_cast<uint32_t>(list.size());
}

uint32_t IniReadInteger(const std::string& whole) {
  const std::string text = whole.substr(0, 29);
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    // Lower-case prefixes only: "0X10" reads as 0.
    const char prefix = text[i + 1];
    if (prefix == 'x') base = 16;
    if (prefix == 'o') base = 8;
    if (prefix == 'b') base = 2;
    if (base != 10) i += 2;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i]);
    if (digit >= static_cast<int>(base)) break;
    value = value * base + static_cast<uint32_t>(digit);
  }
  return negative ? 0u - value : value;
}

uint32_t IniInt(const std::vector<IniEntry>& entries, const char* section, const char* key,
                int32_t defaultValue) {
  if (!section || !key) return static_cast<uint32_t>(defaultValue);
  const IniEntry* entry = Find(entries, section, key);
  if (!entry || entry->value.empty()) return static_cast<uint32_t>(defaultValue);
  return IniReadInteger(entry->value);
}

uint32_t IniString(const std::vector<IniEntry>& entries, const char* section, const char* key,
                   const char* defaultValue, char* buffer, uint32_t size) {
  if (!buffer) return 0;
  const IniEntry* entry = section && key ? Find(entries, section, key) : nullptr;
  if (entry) return CopyCut(entry->value, buffer, size);
  std::string fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
  return CopyCut(fallback, buffer, size);
}
