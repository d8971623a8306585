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

bool OsIniFullPath(const std::string& name, std::string& path, std::string& why) {
  char full[1024 + 32];  // as the folder and name the default search joins
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) {
    why = "no full path can be made of it (a name too long, or the current folder unreadable)";
    return false;
  }
  path = full;
  // A device name (CON, NUL, COM1) becomes "\\.\NAME": reading it could wait
  // for input.
  if (path.rfind("\\\\.\\", 0) == 0) {
    why = "it names a device, not a file";
    return false;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    why = "it is a folder";
    return false;
  }
  return true;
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

namespace {

// A list of zero-terminated names ending with an empty one, as the
// private-profile calls give section and key names.
std::vector<std::string> NameList(const std::vector<char>& names, DWORD length) {
  std::vector<std::string> list;
  for (size_t at = 0; at < length && names[at] != '\0';) {
    list.push_back(names.data() + at);
    at += list.back().size() + 1;
  }
  return list;
}

}  // namespace

std::vector<std::string> OsIniSections() {
  std::vector<char> names(32768);
  const DWORD length = GetPrivateProfileSectionNamesA(
      names.data(), static_cast<DWORD>(names.size()), g_path.c_str());
  return NameList(names, length);
}

std::vector<std::string> OsIniKeys(const char* section) {
  std::vector<char> names(32768);
  const DWORD length = GetPrivateProfileStringA(section, nullptr, "", names.data(),
                                                static_cast<DWORD>(names.size()), g_path.c_str());
  return NameList(names, length);
}
