// In-memory INI files and current directory for the private-profile readers of
// the operating-system seam (see fake_profile.h for the rules they follow).
#include "fakes/fake_profile.h"

#include <cctype>
#include <cstring>
#include <map>

#include "platform/os.h"

namespace {

FakeProfileState g_state;
std::map<std::string, std::string> g_files;  // by lower-case path

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

struct Entry {
  std::string section;  // as written
  std::string key;
  std::string value;
};

// The file's entries in order; sections without keys appear as an entry with
// an empty key so that their names are listed.
std::vector<Entry> Parse(const char* path) {
  std::vector<Entry> entries;
  if (!path) return entries;
  auto file = g_files.find(Lower(path));
  if (file == g_files.end()) return entries;
  std::string section;
  bool inSection = false;
  const std::string& text = file->second;
  size_t pos = 0;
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
    Entry entry{inSection ? section : "", Trim(line.substr(0, equals)), ""};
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

const Entry* Find(const std::vector<Entry>& entries, const char* section, const char* key) {
  // Only the first section of that name is searched, as Windows does.
  const std::string wantedSection = Lower(section);
  const std::string wantedKey = Lower(key);
  bool inside = false;
  for (const Entry& entry : entries) {
    bool header = entry.key.empty();
    if (header && inside) return nullptr;
    if (header) {
      inside = Lower(entry.section) == wantedSection;
      continue;
    }
    if (inside && Lower(entry.key) == wantedKey) return &entry;
  }
  return nullptr;
}

uint32_t CopyCut(const std::string& text, char* buffer, uint32_t size) {
  if (size == 0) return 0;
  uint32_t length = static_cast<uint32_t>(text.size());
  if (length > size - 1) length = size - 1;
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

// The integer reading of the system's profile reader: it sees at most 29
// characters, takes blanks, a sign, a base prefix and the digits that follow,
// and wraps to 32 bits.
uint32_t ReadInteger(std::string text) {
  if (text.size() > 29) text.resize(29);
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

}  // namespace

FakeProfileState& FakeProfile() { return g_state; }

void FakeProfileReset() {
  g_state = FakeProfileState();
  g_files.clear();
}

void FakeProfileWriteFile(const std::string& path, const std::string& text) {
  g_files[Lower(path)] = text;
}

void FakeProfileRemoveFile(const std::string& path) { g_files.erase(Lower(path)); }

std::string FakeProfilePath(const std::string& name) { return g_state.currentDirectory + name; }

uint32_t OsGetCurrentDirectoryA(uint32_t size, char* buffer) {
  if (g_state.directoryFails) return 0;
  const std::string& dir = g_state.currentDirectory;
  // Too small: the size needed, terminating zero included, and nothing copied.
  if (size < dir.size() + 1) return static_cast<uint32_t>(dir.size() + 1);
  memcpy(buffer, dir.c_str(), dir.size() + 1);
  return static_cast<uint32_t>(dir.size());
}

uint32_t OsGetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char* path) {
  g_state.calls.push_back(std::string("sections ") + (path ? path : ""));
  if (!buffer || size == 0) return 0;
  std::string list;
  std::vector<std::string> seen;
  for (const Entry& entry : Parse(path)) {
    if (!entry.key.empty() || entry.section.empty()) continue;
    bool duplicate = false;
    for (const std::string& name : seen) duplicate = duplicate || Lower(name) == Lower(entry.section);
    if (duplicate) continue;
    seen.push_back(entry.section);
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
  if (list.empty() && size >= 2) buffer[1] = '\0';
  return static_cast<uint32_t>(list.size());
}

uint32_t OsGetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                                 const char* path) {
  g_state.calls.push_back(std::string("int ") + (section ? section : "") + " " + (key ? key : "") +
                          " " + (path ? path : ""));
  if (!section || !key) return static_cast<uint32_t>(defaultValue);
  std::vector<Entry> entries = Parse(path);
  const Entry* entry = Find(entries, section, key);
  if (!entry || entry->value.empty()) return static_cast<uint32_t>(defaultValue);
  return ReadInteger(entry->value);
}

uint32_t OsGetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, uint32_t size, const char* path) {
  g_state.calls.push_back(std::string("string ") + (section ? section : "") + " " +
                          (key ? key : "") + " " + (path ? path : ""));
  if (!buffer) return 0;
  std::vector<Entry> entries = Parse(path);
  const Entry* entry = section && key ? Find(entries, section, key) : nullptr;
  if (entry) return CopyCut(entry->value, buffer, size);
  // The default loses its trailing blanks, as on Windows.
  std::string fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && IsBlank(fallback.back())) fallback.pop_back();
  return CopyCut(fallback, buffer, size);
}
