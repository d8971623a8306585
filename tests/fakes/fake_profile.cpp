// In-memory INI files and current directory for the private-profile readers of
// the operating-system seam (see fake_profile.h for the rules they follow).
#include "fakes/fake_profile.h"

#include <cctype>
#include <cstring>
#include <map>

#include "platform/portable/ini_rules.h"
#include "platform/os.h"

namespace {

FakeProfileState g_state;
std::map<std::string, std::string> g_files;  // by lower-case path

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file's entries; a missing file reads as an empty one.
std::vector<IniEntry> Parse(const char* path) {
  if (!path) return {};
  auto file = g_files.find(Lower(path));
  if (file == g_files.end()) return {};
  return ParseIniText(file->second);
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

char OsPathSeparator() { return '\\'; }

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
  return IniSectionNames(Parse(path), buffer, size);
}

uint32_t OsGetPrivateProfileIntA(const char* section, const char* key, int32_t defaultValue,
                                 const char* path) {
  g_state.calls.push_back(std::string("int ") + (section ? section : "") + " " + (key ? key : "") +
                          " " + (path ? path : ""));
  return IniInt(Parse(path), section, key, defaultValue);
}

uint32_t OsGetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                    char* buffer, uint32_t size, const char* path) {
  g_state.calls.push_back(std::string("string ") + (section ? section : "") + " " +
                          (key ? key : "") + " " + (path ? path : ""));
  return IniString(Parse(path), section, key, defaultValue, buffer, size);
}
