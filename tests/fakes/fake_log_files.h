// The log-file seam (platform/log_files.h) for the unit tests: real files (a
// test's temporary folder), with failures on demand. A name that exists and
// is not a regular file is refused as the real sides refuse it, and a write
// that comes out short (a file size limit) is cut back as they cut it.
//
// Call FakeLogFilesReset() at the start of every test that sets a failure.
#pragma once

#include <string>
#include <vector>

struct FakeLogFilesState {
  // When not empty, the next calls of that kind fail with this reason and
  // change nothing on disk (a full disk, a folder without write access).
  std::string appendFails;
  std::string replaceFails;
  // When not empty, the next append writes half of its bytes, fails with
  // this reason, and leaves the half in the file: a short write whose cut
  // back failed as well (kPartlyAppended).
  std::string appendLeavesPart;
  // Every call in order: "check PATH", "read PATH", "append PATH", "replace PATH".
  std::vector<std::string> calls;
};

FakeLogFilesState& FakeLogFiles();
void FakeLogFilesReset();
