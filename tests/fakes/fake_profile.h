// An in-memory file system for private-profile (INI) files behind the
// operating-system seam (platform/os.h): the current directory and files by
// full path, found case-insensitively as on Windows.
//
// The readers apply the reading rules of platform/portable/ini_rules.h, as the real
// reader does.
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
