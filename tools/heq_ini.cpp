#include "tools/heq_ini.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/ini_file.h"
#include "platform/portable/ini_rules.h"
#include "platform/portable/output.h"

namespace {

const char* const kIniNames[] = {"ORV2PARAM.INI", "ORV1PARAM.INI", "TAMB5PARAM.INI"};
const char kSection[] = "heq_info";
constexpr size_t kFolderSize = 1024;
constexpr size_t kPathSize = kFolderSize + 32;

// What a field of `width` bytes can carry, signed or unsigned spelling.
void FieldRange(int width, int64_t* low, int64_t* high) {
  const int bits = width * 8;
  *low = -(int64_t{1} << (bits - 1));
  *high = (int64_t{1} << bits) - 1;
}

bool ReadField(const char* path, int field, HeqParams& params) {
  const HeqField& f = kHeqFields[field];
  OsIniValue value;
  OsReadIniValue(kSection, f.key, f.defaultValue, &value);
  if (value.length == 0) {
    SetHeqFieldBits(params, field, static_cast<uint32_t>(f.defaultValue));
    return true;
  }
  const char* text = value.text;
  const IniNumber number = ParseIniNumber(text);
  if (value.length >= sizeof value.text - 1 || !number.whole) {
    PrintFailure("Error in INI file - %s: %s=%s is not a whole number\n", path, f.key, text);
    return false;
  }
  int64_t low, high;
  FieldRange(f.width, &low, &high);
  if (number.value < low || number.value > high) {
    PrintFailure("Error in INI file - %s: %s=%s does not fit the field (%" PRId64 " to %" PRId64
                 ")\n",
                 path, f.key, text, low, high);
    return false;
  }
  // The number the system's own reader takes must be the same, so that what
  // is shown and written is what the file says on every platform.
  if (static_cast<uint32_t>(number.value) != value.readAs) {
    PrintFailure("Error in INI file - %s: %s=%s is read by the system as %" PRId32 "\n", path,
                 f.key, text, static_cast<int32_t>(value.readAs));
    return false;
  }
  SetHeqFieldBits(params, field, static_cast<uint32_t>(number.value));
  return true;
}

// Says where the INI file was looked for, so that a user can put it there:
// the path of the failure message names only the last name tried.
void ExplainMissingIni(bool folderRead, const char* lastPath, size_t folderLength) {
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
  size_t folderLength = 0;
  for (const char* name : kIniNames) {
    const size_t length = OsCurrentFolder(path, kFolderSize);
    if (length == 0) {
      // Without the current folder no file is looked for: a bare "\NAME"
      // would name the root of the current drive instead.
      snprintf(path, sizeof path, "%c%s", OsPathSeparator(), kIniNames[2]);
      folderRead = false;
      break;
    }
    folderRead = true;
    folderLength = length;
    snprintf(path + length, sizeof path - length, "%c%s", OsPathSeparator(), name);
    if (OsOpenIniFile(path)) {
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
