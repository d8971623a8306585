#include "tools/heq_ini.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_rules.h"
#include "platform/portable/output.h"
#include "platform/portable/text.h"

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

bool SameKey(const std::string& a, const char* b) {
  if (a.size() != strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// Before the table shows NEW: which of the eight keys the file leaves out (NEW
// shows their defaults, and a yes writes them) and which keys of the section
// are none of the eight (a misspelt key is not read).
void NoteKeysMissingOrUnknown(const char* path) {
  const std::vector<std::string> written = OsIniKeys(kSection);
  std::string missing;
  for (const HeqField& field : kHeqFields) {
    bool found = false;
    for (const std::string& key : written) found = found || SameKey(key, field.key);
    if (!found)
      missing += (missing.empty() ? "" : ", ") + std::string(field.key) + "=" +
                 std::to_string(field.defaultValue);
  }
  std::string unknown;
  for (const std::string& key : written) {
    bool known = false;
    for (const HeqField& field : kHeqFields) known = known || SameKey(key, field.key);
    if (!known) unknown += (unknown.empty() ? "" : ", ") + key;
  }
  if (!missing.empty())
    PrintNote("Not in [%s] of %s, so NEW takes the default: %s.\n", kSection, path,
              missing.c_str());
  if (!unknown.empty())
    PrintNote("In [%s] of %s but none of its eight keys, not used: %s.\n", kSection, path,
              unknown.c_str());
}

// Says where the INI file was looked for, so that a user can put it there:
// the path of the failure message names only the last name tried.
void ExplainMissingIni(bool folderRead, const char* lastPath, size_t folderLength) {
  if (!folderRead) {
    PrintRefusal(
        "No INI file was looked for: the current folder could not be read, or its name "
        "is too long.\n");
    return;
  }
  PrintRefusal(
      "Looked in %.*s for %s, %s and %s (a file without any section counts as "
      "missing).\n",
      static_cast<int>(folderLength), lastPath, kIniNames[0], kIniNames[1], kIniNames[2]);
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
  // The file's own name: on a system whose names have letter case, the one
  // found may be spelt otherwise than the name looked for.
  const std::string opened = OsOpenedIniPath();
  HeqParams read{};
  for (int field = 0; field < kHeqFieldCount; ++field)
    if (!ReadField(opened.c_str(), field, read)) return false;
  params = read;
  PrintResult("INI file used: %s\n", opened.c_str());
  NoteKeysMissingOrUnknown(opened.c_str());
  return true;
}
