// Win32 side of the INI file seam (platform/ini_file.h): the current
// directory and the private-profile calls, one question one call as asked;
// a value is read as text and as the number the system takes it for.
#include "platform/ini_file.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

std::string g_path;  // the file opened last

}  // namespace

char OsPathSeparator() { return '\\'; }

size_t OsCurrentFolder(char* buffer, size_t size) {
  const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(size), buffer);
  // Too small: the call gives the size it needs instead.
  return length >= size ? 0 : length;
}

bool OsOpenIniFile(const char* path) {
  g_path = path;
  char sectionNames[256];
  return GetPrivateProfileSectionNamesA(sectionNames, sizeof sectionNames, path) != 0;
}

void OsReadIniValue(const char* section, const char* key, int32_t defaultValue, OsIniValue* value) {
  value->length =
      GetPrivateProfileStringA(section, key, "", value->text, sizeof value->text, g_path.c_str());
  value->readAs = GetPrivateProfileIntA(section, key, defaultValue, g_path.c_str());
}

std::string OsOpenedIniPath() {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(g_path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return g_path;
  FindClose(search);
  // The name as the folder holds it, after the folder as it was asked for.
  const size_t slash = g_path.find_last_of("\\/");
  return (slash == std::string::npos ? "" : g_path.substr(0, slash + 1)) + found.cFileName;
}

std::vector<std::string> OsIniKeys(const char* section) {
  // The keys as a list of zero-terminated names ending with an empty one.
  std::vector<char> names(32768);
  const DWORD length = GetPrivateProfileStringA(section, nullptr, "", names.data(),
                                                static_cast<DWORD>(names.size()), g_path.c_str());
  std::vector<std::string> keys;
  for (size_t at = 0; at < length && names[at] != '\0';) {
    const std::string key = names.data() + at;
    at += key.size() + 1;
    bool seen = false;
    for (const std::string& earlier : keys)
      seen = seen || lstrcmpiA(earlier.c_str(), key.c_str()) == 0;
    if (!seen) keys.push_back(key);
  }
  return keys;
}
