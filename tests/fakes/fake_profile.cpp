// In-memory files for the INI reader's tests (to be filled in with the HEQ
// parameter tool). Until then no file exists.
#include <cstring>

#include "platform/os.h"

uint32_t OsGetCurrentDirectoryA(uint32_t size, char* buffer) {
  static const char kDir[] = "C:\\work";
  if (size < sizeof kDir) return sizeof kDir;
  memcpy(buffer, kDir, sizeof kDir);
  return sizeof kDir - 1;
}
uint32_t OsGetPrivateProfileSectionNamesA(char* buffer, uint32_t size, const char*) {
  if (size >= 2) buffer[0] = buffer[1] = '\0';
  return 0;
}
uint32_t OsGetPrivateProfileIntA(const char*, const char*, int32_t defaultValue, const char*) {
  return static_cast<uint32_t>(defaultValue);
}
uint32_t OsGetPrivateProfileStringA(const char*, const char*, const char* defaultValue,
                                    char* buffer, uint32_t size, const char*) {
  if (size == 0) return 0;
  strncpy(buffer, defaultValue ? defaultValue : "", size - 1);
  buffer[size - 1] = '\0';
  return static_cast<uint32_t>(strlen(buffer));
}
