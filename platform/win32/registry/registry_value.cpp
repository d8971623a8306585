// ReadRegistryValue: the one reader of ANSI values for the zone list.
//
// The value is read whole into a private buffer and then fitted to the
// caller's field. Text is always left terminated inside the field: a text value
// that fits but was stored without a terminator gets one, and one that fills
// the field exactly (or overflows it) loses its last byte to the terminator.
// Binary values are copied as stored; when one exceeds the field the reported
// length says so, and the caller treats the value as unusable.
#include <cstring>

#include "platform/win32/registry/registry.h"

namespace {

constexpr uint32_t kPrivateBufferBytes = 16000;

// Terminates text of size bytes lying in a field of capacity bytes (size <= capacity).
void TerminateText(uint8_t* data, uint32_t size, uint32_t capacity, uint32_t type) {
  uint32_t zeros = type == OS_REG_MULTI_SZ ? 2 : 1;
  uint32_t present = 0;
  while (present < zeros && present < size && data[size - 1 - present] == 0) ++present;
  if (present == zeros) return;
  // Room after the text first; what does not fit overwrites its last bytes.
  uint32_t end = size;
  for (uint32_t i = present; i < zeros; ++i) {
    if (end < capacity) {
      data[end++] = 0;
    } else {
      for (uint32_t k = 1; k <= zeros && k <= capacity; ++k) data[capacity - k] = 0;
      return;
    }
  }
}

}  // namespace

long ReadRegistryValue(OsRegKey key, const char* valueName, uint32_t* reserved, uint32_t* type,
                       uint8_t* data, uint32_t* length) {
  (void)reserved;  // the registry only accepts null here; the seam passes null
  static uint8_t buffer[kPrivateBufferBytes];
  uint32_t valueType = 0;
  uint32_t size = kPrivateBufferBytes;
  long status = OsRegQueryValueExA(key, valueName, &valueType, buffer, &size);
  if (status != OS_ERROR_SUCCESS) return status;
  if (size > kPrivateBufferBytes) return OS_ERROR_MORE_DATA;  // never trusted past the buffer
  if (type != nullptr) *type = valueType;

  uint32_t capacity = *length;
  bool text = OsRegIsTextType(valueType);
  if (size <= capacity) {
    if (size != 0) memcpy(data, buffer, size);
    if (text && capacity != 0) TerminateText(data, size, capacity, valueType);
    *length = size;
    return OS_ERROR_SUCCESS;
  }
  if (text && capacity != 0) {
    memcpy(data, buffer, capacity);
    TerminateText(data, capacity, capacity, valueType);
    *length = capacity;
    return OS_ERROR_SUCCESS;
  }
  // Too long for the field: as much as fits, and the full size so the caller sees it.
  if (capacity != 0) memcpy(data, buffer, capacity);
  *length = size;
  return OS_ERROR_SUCCESS;
}
