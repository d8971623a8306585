// In-memory INI files and current directory for the INI file seam (see
// fake_profile.h for the rules they follow).
#include "fakes/fake_profile.h"

#include <cctype>
#include <cstring>
#include <map>

#include "platform/ini_file.h"
#include "platform/portable/ini_rules.h"

namespace {

FakeProfileState g_state;
std::map<std::string, std::string> g_files;  // by lower-case path
// Keeps each path's spelling as last written, so OsOpenedIniPath names a file as the test wrote
// it, even when it was opened in other case.
std::map<std::string, std::string> g_names;  // each file's path as written, by lower-case path
std::vector<IniEntry> g_opened;              // the reading of the file opened last
std::string g_openedPath;                    // as OsOpenedIniPath answers

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The file's entries; a missing file reads as an empty one.
std::vector<IniEntry> Parse(const char* path) {
  // A null or unknown path parses as an empty file rather than failing.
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
  g_names.clear();
  g_opened.clear();
  g_openedPath.clear();
}

void FakeProfileWriteFile(const std::string& path, const std::string& text) {
  g_files[Lower(path)] = text;
  g_names[Lower(path)] = path;
}

void FakeProfileRemoveFile(const std::string& path) {
  g_files.erase(Lower(path));
  g_names.erase(Lower(path));
}

// This is plain concatenation with no separator added: by default "\a.ini" gives "C:\work\a.ini".
std::string FakeProfilePath(const std::string& name) { return g_state.currentDirectory + name; }

char OsPathSeparator() { return '\\'; }

size_t OsCurrentFolder(char* buffer, size_t size) {
  if (g_state.directoryFails) return 0;
  const std::string& dir = g_state.currentDirectory;
  // Returns the length without the terminator. A buffer that cannot also hold the terminator gets
  // 0.
  if (size < dir.size() + 1) return 0;
  memcpy(buffer, dir.c_str(), dir.size() + 1);
  return dir.size();
}

bool OsIniFullPath(const std::string& name, std::string& path, std::string& why) {
  // A name is full when it has a leading backslash or a colon in the second place. A directory
  // failure only matters for relative names.
  const bool full = name.rfind("\\", 0) == 0 || (name.size() > 1 && name[1] == ':');
  if (!full && g_state.directoryFails) {
    why = "the current folder cannot be read";
    return false;
  }
  path = full ? name : g_state.currentDirectory + "\\" + name;
  // The prefix is compared in lower case, so "C:\Folder\x.ini" is refused too.
  if (Lower(path).rfind("c:\\folder", 0) == 0) {
    why = "it is a folder";
    return false;
  }
  return true;
}

bool OsOpenIniFile(const char* path) {
  g_state.calls.push_back(std::string("sections ") + path);
  g_opened = Parse(path);
  const auto written = path ? g_names.find(Lower(path)) : g_names.end();
  // Falls back to the path as passed when the file was never written, and to empty for a null
  // path.
  g_openedPath = written != g_names.end() ? written->second : path ? path : "";
  // The whole file is read once, here. Later OsReadIniValue calls answer from this reading, so a
  // file changed after opening is not seen until the next open.
  return IniHasSection(g_opened);
}

std::string OsOpenedIniPath() { return g_openedPath; }

std::vector<std::string> OsIniSections() { return IniSectionsOf(g_opened); }

std::vector<std::string> OsIniKeys(const char* section) { return IniKeysOf(g_opened, section); }

void OsReadIniValue(const char* section, const char* key, int32_t defaultValue, OsIniValue* value) {
  g_state.calls.push_back(std::string("value ") + section + " " + key);
  IniValueOf(g_opened, section, key, defaultValue, value);
}
