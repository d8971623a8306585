#include "tools/heq_ini.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/os.h"
#include "platform/portable/output.h"

namespace {

const char* const kIniNames[] = {"ORV2PARAM.INI", "ORV1PARAM.INI", "TAMB5PARAM.INI"};
const char kSection[] = "heq_info";
constexpr uint32_t kDirectorySize = 1024;
constexpr uint32_t kSectionNamesSize = 256;
constexpr uint32_t kValueTextSize = 256;
constexpr size_t kPathSize = kDirectorySize + 32;
// Beyond every field's range; keeps the parser's arithmetic far from overflow.
constexpr int64_t kMagnitudeCap = int64_t{1} << 40;

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A whole number: blanks, an optional sign, decimal digits or "0x" and hex
// digits, then nothing but blanks and an optional ';' comment.
bool ParseWholeNumber(const char* text, int64_t* value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  int64_t magnitude = 0;
  int digits = 0;
  for (; DigitValue(*p) < base; ++p, ++digits) {
    magnitude = magnitude * base + DigitValue(*p);
    if (magnitude > kMagnitudeCap) magnitude = kMagnitudeCap;
  }
  if (digits == 0) return false;
  while (IsBlank(*p)) ++p;
  if (*p != '\0' && *p != ';') return false;
  *value = negative ? -magnitude : magnitude;
  return true;
}

// What a field of `width` bytes can carry, signed or unsigned spelling.
void FieldRange(int width, int64_t* low, int64_t* high) {
  const int bits = width * 8;
  *low = -(int64_t{1} << (bits - 1));
  *high = (int64_t{1} << bits) - 1;
}

bool ReadField(const char* path, int field, HeqParams& params) {
  const HeqField& f = kHeqFields[field];
  char text[kValueTextSize];
  const uint32_t length =
      OsGetPrivateProfileStringA(kSection, f.key, "", text, sizeof text, path);
  const uint32_t systemValue =
      OsGetPrivateProfileIntA(kSection, f.key, f.defaultValue, path);
  if (length == 0) {
    SetHeqFieldBits(params, field, static_cast<uint32_t>(f.defaultValue));
    return true;
  }
  int64_t value = 0;
  if (length >= sizeof text - 1 || !ParseWholeNumber(text, &value)) {
    PrintFailure("Error in INI file - %s: %s=%s is not a whole number\n", path, f.key, text);
    return false;
  }
  int64_t low, high;
  FieldRange(f.width, &low, &high);
  if (value < low || value > high) {
    PrintFailure("Error in INI file - %s: %s=%s does not fit the field (%" PRId64 " to %" PRId64
                 ")\n",
                 path, f.key, text, low, high);
    return false;
  }
  // The value the system's own reader gives must be the same number, so that
  // what is shown and written is what the file says on every platform.
  if (static_cast<uint32_t>(value) != systemValue) {
    PrintFailure("Error in INI file - %s: %s=%s is read by the system as %" PRId32 "\n", path,
                 f.key, text, static_cast<int32_t>(systemValue));
    return false;
  }
  SetHeqFieldBits(params, field, static_cast<uint32_t>(value));
  return true;
}

// Says where the INI file was looked for, so that a user can put it there:
// the path of the failure message names only the last name tried.
void ExplainMissingIni(bool folderRead, const char* lastPath, uint32_t folderLength) {
  if (!folderRead) {
    PrintRefusal("No INI file was looked for: the current folder could not be read, or its name "
                 "is too long.\n");
    return;
  }
  PrintRefusal("Looked in %.*s for %s, %s and %s (a file without any section counts as "
               "missing).\n",
               static_cast<int>(folderLength), lastPath, kIniNames[0], kIniNames[1],
               kIniNames[2]);
}

}  // namespace

bool LoadHeqParams(HeqParams& params) {
  char path[kPathSize] = "";
  bool found = false;
  bool folderRead = false;
  uint32_t folderLength = 0;
  for (const char* name : kIniNames) {
    const uint32_t length = OsGetCurrentDirectoryA(kDirectorySize, path);
    if (length == 0 || length >= kDirectorySize) {
      // Without the current directory no file is looked for: a bare
      // "\NAME" would name the root of the current drive instead.
      snprintf(path, sizeof path, "%c%s", OsPathSeparator(), kIniNames[2]);
      folderRead = false;
      break;
    }
    folderRead = true;
    folderLength = length;
    snprintf(path + length, sizeof path - length, "%c%s", OsPathSeparator(), name);
    char sectionNames[kSectionNamesSize];
    if (OsGetPrivateProfileSectionNamesA(sectionNames, sizeof sectionNames, path) != 0) {
      found = true;
      break;
    }
  }
  if (!found) {
    PrintFailure("Error finding INI file - %s\n", path);
    ExplainMissingIni(folderRead, path, folderLength);
    return false;
  }
  HeqParams read{};
  for (int field = 0; field < kHeqFieldCount; ++field)
    if (!ReadField(path, field, read)) return false;
  params = read;
  PrintResult("INI file used: %s\n", path);
  return true;
}
