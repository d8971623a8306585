// The reading rules of private-profile (INI) files, as the Windows readers
// apply them to what the tools use. The POSIX side of the seam and the test
// double both read files through these functions, so one set of rules holds
// on every platform the programs are built for.
//
// - a missing file reads as an empty one; a UTF-8 byte order mark is skipped;
// - lines end with LF or CR LF; "[name]" opens a section; lines before the
//   first header belong to a nameless section that the section list leaves
//   out; section and key names match case-insensitively (ASCII), the first
//   section of a name is the only one searched, the first key in it wins;
// - lines starting with ';' are comments; "key=value" with blanks around key
//   and value trimmed and one pair of matching quotes around the value removed;
//   a line without '=' is a key with an empty value;
// - numbers: the default when the key is missing or its value is empty;
//   otherwise blanks, a sign, "0x" (hex), "0o" (octal) or "0b" (binary), lower
//   case only, and the digits up to the first other character, wrapped to 32
//   bits; no digits read as 0 (so "0X10" is 0); at most 29 characters are seen;
// - text buffers are cut to their size with a terminating zero; the section
//   name list ends with two zeros and reports size - 2 when it does not fit,
//   a value reports size - 1 when cut; a default loses its trailing blanks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct IniEntry {
  std::string section;  // as written; "" before the first header
  std::string key;      // empty for the entry that stands for a section header
  std::string value;
};

// The file's entries in order; every header is an entry with an empty key, so
// that sections without keys are listed too.
std::vector<IniEntry> ParseIniText(const std::string& text);

// GetPrivateProfileSectionNamesA over parsed entries.
uint32_t IniSectionNames(const std::vector<IniEntry>& entries, char* buffer, uint32_t size);
// GetPrivateProfileIntA over parsed entries.
uint32_t IniInt(const std::vector<IniEntry>& entries, const char* section, const char* key,
                int32_t defaultValue);
// GetPrivateProfileStringA over parsed entries, for one section and key.
uint32_t IniString(const std::vector<IniEntry>& entries, const char* section, const char* key,
                   const char* defaultValue, char* buffer, uint32_t size);

// The number reading on its own (see above).
uint32_t IniReadInteger(const std::string& text);
