// An in-memory file system for INI files behind the INI file seam
// (platform/ini_file.h): the current directory and files by full path, found
// case-insensitively as on Windows. A name given by the user is full when it
// starts with a backslash or a drive ("C:"), else joined to the current directory;
// a path under "C:\folder" stands for a folder.
//
// As on the POSIX side, opening a file reads it once by the rules of
// platform/portable/ini_rules.h, and that reading answers every key.
//
// Call FakeProfileReset() at the start of every test that reads INI files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FakeProfileState {
  // What OsCurrentFolder reports; directoryFails makes it return 0.
  std::string currentDirectory = "C:\\work";
  bool directoryFails = false;
  // Every call in order: "sections <path>" (OsOpenIniFile), "value <section>
  // <key>" (OsReadIniValue).
  std::vector<std::string> calls;
};

FakeProfileState& FakeProfile();
void FakeProfileReset();

// Creates or replaces the file at `path` (a full Windows path) with `text`;
// OsOpenedIniPath names it as written here.
void FakeProfileWriteFile(const std::string& path, const std::string& text);
void FakeProfileRemoveFile(const std::string& path);
// The current directory joined with a name beginning with a backslash.
std::string FakeProfilePath(const std::string& name);
