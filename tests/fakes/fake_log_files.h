// The log-file seam (platform/log_files.h) for the unit tests: real files (a
// test's temporary folder), with failures on demand. A name that exists and
// is not a regular file is refused as the real sides refuse it. The append
// is the real one (platform/portable/log_append.cpp) over this double's steps
// (platform/log_append_steps.h), so its lock wait, short writes and cut-backs
// are tested as the programs run them.
//
// Call FakeLogFilesReset() at the start of every test that sets a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FakeLogFilesState {
  // When not empty, the next calls of that kind fail with this reason and
  // change nothing on disk (a full disk, a folder without write access): an
  // append's open, a replacement.
  std::string appendFails = {};
  std::string replaceFails = {};
  // When not empty, an append's write stops after writeStopsAfter bytes
  // (fewer when there are fewer) and fails with this reason (a full disk).
  std::string writeFails = {};
  size_t writeStopsAfter = 0;
  // What another program appends while a write of ours is under way, after
  // the part of ours that went out.
  std::string appendedMeanwhile = {};
  // When not empty, cutting a short write back fails with this reason.
  std::string truncateFails = {};
  // When not empty, closing the file after an append reports this failure.
  std::string closeFails = {};
  // Another program holds the log's lock for this long (virtual time) from
  // the append's open; or the file system has no locks at all.
  uint32_t lockHeldMs = 0;
  bool noLocks = false;
  // Every call in order: "check PATH", "read PATH", "append PATH", "replace PATH".
  std::vector<std::string> calls = {};
};

FakeLogFilesState& FakeLogFiles();
void FakeLogFilesReset();
