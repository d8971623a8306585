// Seam header: the INI file of the HEQ parameter tool, asked for in the
// tool's terms: the folder it is looked for in, whether a file is there as an
// INI file, and the value of a key in one of its sections.
//
// Windows answers each question with the private-profile calls as it is
// asked (platform/win32/ini_file.cpp). The POSIX side (platform/posix/
// ini_file.cpp) and the test double (tests/fakes/fake_profile.cpp) read the
// file once, when it is opened, by the rules of platform/portable/ini_rules.h,
// and answer every key from that one reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The current folder in `buffer`, zero-terminated: its length, or 0 when it
// cannot be read or does not fit in `size` bytes with its terminating zero.
size_t OsCurrentFolder(char* buffer, size_t size);
// What joins a folder and a file name: '\\' on Windows, '/' on POSIX systems.
char OsPathSeparator();

// The full path of a file the user named (ORV2PARAM's ini=FILE): a relative
// name is taken from the current folder, as the system takes it (Windows would
// look for a bare name in its own folder otherwise). False, with the reason
// in `why`, when no full path can be made or the name is a folder or a device
// rather than a file; a file that is not there is no failure here.
bool OsIniFullPath(const std::string& name, std::string& path, std::string& why);

// Whether the file at `path` is there as an INI file: it holds at least one
// section. The file becomes the one OsReadIniValue answers from (a file that
// is not there answers every key as missing).
bool OsOpenIniFile(const char* path);

// The path of the file OsOpenIniFile found, its name spelt as its folder
// holds it (a file written "orv2param.ini" found for "ORV2PARAM.INI"); the
// path asked for when no file was found.
std::string OsOpenedIniPath();

// The names of the sections of the file opened last, as written and in their
// order.
std::vector<std::string> OsIniSections();

// The keys of `section` in the file opened last, as written and in their
// order, every one: a key written twice (in any letter case) is listed
// twice, though only the first is read.
std::vector<std::string> OsIniKeys(const char* section);

constexpr size_t kIniValueSize = 256;

struct OsIniValue {
  // The value's text, cut to kIniValueSize - 1 bytes and zero-terminated;
  // `length` counts the bytes kept (0: the key is missing or its value empty).
  char text[kIniValueSize];
  size_t length;
  // The number the platform's own INI reader takes the value for: the default
  // when the value is empty. For a whole number (ParseIniNumber) the POSIX
  // side and the test double give what the Windows reader gives.
  uint32_t readAs;
};

// The value of `key` in `section` of the file opened last.
void OsReadIniValue(const char* section, const char* key, int32_t defaultValue, OsIniValue* value);
