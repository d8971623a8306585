// The reading rules of private-profile (INI) files, as the Windows readers
// apply them to what the tools use. The POSIX side of the seam and the test
// double both read files through these functions, so one set of rules holds
// on every platform the programs are built for.
//
// - a missing file reads as an empty one; a UTF-8 byte order mark is skipped;
// - lines end with LF or CR LF; "[name]" opens a section; lines before the
//   first header belong to a nameless section, which does not count as a
//   section; section and key names match case-insensitively (ASCII), the first
//   section of a name is the only one searched, the first key in it wins;
// - lines starting with ';' are comments; "key=value" with blanks around key
//   and value trimmed and one pair of matching quotes around the value removed;
//   a line without '=' is a key with an empty value;
// - numbers (ParseIniNumber): blanks, a sign, decimal digits or "0x"/"0X" and
//   hex digits, then nothing but blanks and an optional ';' comment. The
//   Windows reader sees only the first 29 characters, knows only the lower-case
//   prefix (so "0X10" reads as 0) and wraps to 32 bits;
// - a value is cut to its buffer with a terminating zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ini_file.h"

struct IniEntry {
  std::string section;  // as written; "" before the first header
  std::string key;      // empty for the entry that stands for a section header
  std::string value;
};

// The file's entries in order; every header is an entry with an empty key, so
// that sections without keys are listed too.
std::vector<IniEntry> ParseIniText(const std::string& text);

// Whether any section has a name: what makes a file count as an INI file.
bool IniHasSection(const std::vector<IniEntry>& entries);
// The value of `key` in `section`, as OsReadIniValue answers it.
void IniValueOf(const std::vector<IniEntry>& entries, const char* section, const char* key,
                int32_t defaultValue, OsIniValue* value);

// The keys of `section` as OsIniKeys answers them: those of its first
// section of that name, every one as written (a key written twice twice).
std::vector<std::string> IniKeysOf(const std::vector<IniEntry>& entries, const char* section);
// The names of the sections as OsIniSections answers them.
std::vector<std::string> IniSectionsOf(const std::vector<IniEntry>& entries);

// The one reading of an INI value as a number.
struct IniNumber {
  bool whole;       // the text is a whole number as described above
  int64_t value;    // its value, the magnitude held at 2^40 at most
  uint32_t readAs;  // what the Windows reader takes a whole number for
};
IniNumber ParseIniNumber(const char* text);
