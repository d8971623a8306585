// An in-memory file system for private-profile (INI) files behind the
// operating-system seam (platform/os.h): the current directory and files by
// full path, found case-insensitively as on Windows.
//
// The readers behave as Windows' GetPrivateProfile* calls do for what the
// tools use:
// - a missing file reads as an empty one;
// - "[name]" opens a section; lines before the first header belong to a
//   nameless section that GetPrivateProfileSectionNamesA does not list;
//   section and key names match case-insensitively, the first match wins;
// - lines starting with ';' are comments; "key=value" with blanks around key
//   and value trimmed and one pair of matching quotes around the value removed;
//   a line without '=' is a key with an empty value;
// - GetPrivateProfileIntA: the default when the key is missing or its value is
//   empty; otherwise blanks, a sign, "0x" (hex), "0o" (octal) or "0b" (binary),
//   lower case only, and the digits up to the first other character, wrapped
//   to 32 bits; no digits read as 0 (so "0X10" is 0);
// - text buffers are cut to their size with a terminating zero; the section
//   name list ends with two zeros and reports size - 2 when it does not fit,
//   a value reports size - 1 when cut.
//
// Call FakeProfileReset() at the start of every test that reads INI files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeProfileState {
  // What OsGetCurrentDirectoryA reports; directoryFails makes it return 0.
  std::string currentDirectory = "C:\\work";
  bool directoryFails = false;
  // Every profile call in order: "sections <path>", "int <section> <key> <path>",
  // "string <section> <key> <path>".
  std::vector<std::string> calls;
};

FakeProfileState& FakeProfile();
void FakeProfileReset();

// Creates or replaces the file at `path` (a full Windows path) with `text`.
void FakeProfileWriteFile(const std::string& path, const std::string& text);
void FakeProfileRemoveFile(const std::string& path);
// The current directory joined with a name beginning with a backslash.
std::string FakeProfilePath(const std::string& name);
