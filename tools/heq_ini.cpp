#include "tools/heq_ini.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_rules.h"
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

// "Error in INI file - PATH: " and what is refused.
std::string IniError(const std::string& path, const std::string& what) {
  return "Error in INI file - " + path + ": " + what;
}

bool ReadField(const std::string& path, int field, HeqParams& params, std::string& why) {
  const HeqField& f = kHeqFields[field];
  OsIniValue value;
  OsReadIniValue(kSection, f.key, f.defaultValue, &value);
  if (value.length == 0) {
    SetHeqFieldBits(params, field, static_cast<uint32_t>(f.defaultValue));
    return true;
  }
  const std::string written = std::string(f.key) + "=" + value.text;
  const IniNumber number = ParseIniNumber(value.text);
  if (value.length >= sizeof value.text - 1 || !number.whole) {
    why = IniError(path, written + " is not a whole number");
    return false;
  }
  int64_t low, high;
  FieldRange(f.width, &low, &high);
  if (number.value < low || number.value > high) {
    why = IniError(path, written + " does not fit the field (" + std::to_string(low) + " to " +
                             std::to_string(high) + ")");
    return false;
  }
  // The number the system's own reader takes must be the same, so that what
  // is shown and written is what the file says on every platform.
  if (static_cast<uint32_t>(number.value) != value.readAs) {
    why = IniError(path, written + " is read by the system as " +
                             std::to_string(static_cast<int32_t>(value.readAs)));
    return false;
  }
  SetHeqFieldBits(params, field, static_cast<uint32_t>(number.value));
  return true;
}

bool IsHeqKey(const std::string& key) {
  for (const HeqField& field : kHeqFields)
    if (EqualIgnoringCase(key, field.key)) return true;
  return false;
}

int TimesWritten(const std::vector<std::string>& written, const std::string& key) {
  int times = 0;
  for (const std::string& other : written) times += EqualIgnoringCase(other, key) ? 1 : 0;
  return times;
}

void AddToList(std::string& list, const std::string& item) {
  list += (list.empty() ? "" : ", ") + item;
}

// "In [heq_info] of PATH but none of its eight keys, not used: ...": a
// misspelt key is not read.
void NoteUnknownKeys(const std::string& path, const std::vector<std::string>& written,
                     std::vector<std::string>& notes) {
  std::vector<std::string> listed;  // each once, as first written
  std::string unknown;
  for (const std::string& key : written) {
    if (IsHeqKey(key) || TimesWritten(listed, key) > 0) continue;
    listed.push_back(key);
    AddToList(unknown, key);
  }
  if (!unknown.empty())
    notes.push_back("In [" + std::string(kSection) + "] of " + path +
                    " but none of its eight keys, not used: " + unknown + ".");
}

// Before the table shows NEW: which of the eight keys the file leaves out (NEW
// shows their defaults, and a yes writes them), which keys of the section
// are none of the eight, and which are given more than once (only the first
// is read).
void NoteKeys(const std::string& path, const std::vector<std::string>& written,
              std::vector<std::string>& notes) {
  std::string missing;
  for (const HeqField& field : kHeqFields)
    if (TimesWritten(written, field.key) == 0)
      AddToList(missing, std::string(field.key) + "=" + std::to_string(field.defaultValue));
  if (!missing.empty())
    notes.push_back("Not in [" + std::string(kSection) + "] of " + path +
                    ", so NEW takes the default: " + missing + ".");
  NoteUnknownKeys(path, written, notes);
  for (const HeqField& field : kHeqFields) {
    const int times = TimesWritten(written, field.key);
    if (times < 2) continue;
    OsIniValue value;
    OsReadIniValue(kSection, field.key, field.defaultValue, &value);
    notes.push_back(std::string(field.key) + " is given " + std::to_string(times) + " times in [" +
                    kSection + "] of " + path + "; NEW takes the first: " + field.key + "=" +
                    value.text + ".");
  }
}

// A file without the section, or without any of the eight keys in it, would
// show and write only defaults: it is no parameter file.
bool HoldsHeqParameters(const std::string& path, const std::vector<std::string>& written,
                        std::vector<std::string>& notes, std::string& why) {
  bool hasSection = false;
  std::string sections;
  for (const std::string& section : OsIniSections()) {
    hasSection = hasSection || EqualIgnoringCase(section, kSection);
    AddToList(sections, "[" + section + "]");
  }
  bool hasKey = false;
  for (const std::string& key : written) hasKey = hasKey || IsHeqKey(key);
  if (hasKey) return true;
  if (!hasSection) {
    why = IniError(path, "it has no section [" + std::string(kSection) + "], only " + sections);
  } else {
    std::string keys;
    for (const HeqField& field : kHeqFields) AddToList(keys, field.key);
    why = IniError(path, "[" + std::string(kSection) + "] holds none of " + keys);
    NoteUnknownKeys(path, written, notes);
  }
  notes.push_back(
      "Nothing was sent to the watch: NEW would hold only the defaults (TC_flags=128, the "
      "others 0), and a yes would write them over its calibration.");
  return false;
}

// The default search: the first of the three names in the current folder
// that has a section.
bool FindDefaultFile(std::vector<std::string>& notes, std::string& why) {
  char tried[kPathSize] = "";
  size_t folderLength = 0;
  for (const char* name : kIniNames) {
    folderLength = OsCurrentFolder(tried, kFolderSize);
    if (folderLength == 0) {
      // Without the current folder no file is looked for: a bare "\NAME"
      // would name the root of the current drive instead.
      why = std::string("Error finding INI file - ") + OsPathSeparator() + kIniNames[2];
      notes.push_back(
          "No INI file was looked for: the current folder could not be read, or its name is "
          "too long.");
      return false;
    }
    snprintf(tried + folderLength, sizeof tried - folderLength, "%c%s", OsPathSeparator(), name);
    if (OsOpenIniFile(tried)) return true;
  }
  // The failure names only the last path tried: say where and what was looked for.
  why = std::string("Error finding INI file - ") + tried;
  notes.push_back("Looked in " + std::string(tried, folderLength) + " for " + kIniNames[0] + ", " +
                  kIniNames[1] + " and " + kIniNames[2] +
                  " (a file without any section counts as missing).");
  return false;
}

// The file the user named with ini=.
bool FindNamedFile(const std::string& named, std::vector<std::string>& notes, std::string& why) {
  std::string path, problem;
  if (!OsIniFullPath(named, path, problem)) {
    why = "Error finding INI file - " + named;
    notes.push_back("The file named with ini= cannot be read as an INI file: " + problem + ".");
    return false;
  }
  if (OsOpenIniFile(path.c_str())) return true;
  why = "Error finding INI file - " + path;
  notes.push_back(
      "The file named with ini= is not there, or holds no section (a file without any section "
      "counts as missing).");
  return false;
}

}  // namespace

bool LoadHeqParams(const std::string& named, HeqParams& params, HeqIniReading& reading,
                   std::string& why) {
  reading = HeqIniReading();
  const bool found = named.empty() ? FindDefaultFile(reading.notes, why)
                                   : FindNamedFile(named, reading.notes, why);
  if (!found) return false;
  // The file's own name: on a system whose names have letter case, the one
  // found may be spelt otherwise than the name looked for.
  reading.path = OsOpenedIniPath();
  const std::vector<std::string> written = OsIniKeys(kSection);
  if (!HoldsHeqParameters(reading.path, written, reading.notes, why)) return false;
  HeqParams read{};
  for (int field = 0; field < kHeqFieldCount; ++field)
    if (!ReadField(reading.path, field, read, why)) return false;
  params = read;
  NoteKeys(reading.path, written, reading.notes);
  return true;
}
