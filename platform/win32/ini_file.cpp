// Win32 side of the INI file seam (platform/ini_file.h): the current
// directory and the private-profile calls, one question one call as asked;
// a value is read as text and as the number the system takes it for.
#include "platform/ini_file.h"

#include <windows.h>

#include <string>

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
  value->length = GetPrivateProfileStringA(section, key, "", value->text, sizeof value->text,
                                           g_path.c_str());
  value->readAs = GetPrivateProfileIntA(section, key, defaultValue, g_path.c_str());
}
