// In-memory registry for the zone catalogue's tests (to be filled in with the
// catalogue). Until then every key is missing.
#include "platform/os.h"

long OsRegOpenKeyExA(OsRegKey, const char*, OsRegKey*) { return OS_ERROR_FILE_NOT_FOUND; }
long OsRegEnumKeyExA(OsRegKey, uint32_t, char*, uint32_t*) { return OS_ERROR_NO_MORE_ITEMS; }
long OsRegQueryValueExA(OsRegKey, const char*, uint32_t*, uint8_t*, uint32_t*) {
  return OS_ERROR_FILE_NOT_FOUND;
}
long OsRegQueryValueExW(OsRegKey, const char16_t*, uint32_t*, uint8_t*, uint32_t*) {
  return OS_ERROR_FILE_NOT_FOUND;
}
long OsRegCloseKey(OsRegKey) { return OS_ERROR_SUCCESS; }
