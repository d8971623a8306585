// The append to a log (platform/portable/log_append.cpp), the one policy of
// every system, over the test double's steps: the lock waited for within its
// bound, a short write cut back, and never a record of another program cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "fakes/fake_log_files.h"
#include "fakes/fake_os.h"
#include "platform/log_files.h"
#include "temp_folder.h"

namespace {

const std::string kRecord = "2026-12-10T08:00:00.000Z,reading\n";

struct AppendCase {
  const char* name = "";
  std::optional<std::string> before = {};  // the file's text; none: no file
  std::function<void(FakeLogFilesState&, const std::string& path)> scene = {};
  LogFileResult result = LogFileResult::kDone;
  std::string why = "";
  // The file's text after; none: what was there, with the record when kDone.
  std::optional<std::string> after = {};
  uint32_t waitedMs = 0;  // virtual time the append took (the lock's wait)
};

TEST(AppendToLogFile, Cases) {
  const std::string kBefore = "header\n";
  const auto shortWrite = [](FakeLogFilesState& s) {
    s.writeFails = "No space left on device";
    s.writeStopsAfter = 3;
  };
  const AppendCase cases[] = {
      {.name = "a new file is created with the record"},
      {.name = "the record goes after what is there", .before = kBefore},
      {.name = "a lock held a while is waited for",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s, const std::string&) { s.lockHeldMs = 500; },
       .waitedMs = 500},
      {.name = "a lock held past its bound: nothing is written",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s, const std::string&) { s.lockHeldMs = 60000; },
       .result = LogFileResult::kFailed,
       .why = "another program has held its lock for 2 s",
       .waitedMs = 2000},
      {.name = "a file system without locks is appended to unlocked",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s, const std::string&) { s.noLocks = true; }},
      {.name = "the open refused",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s,
                   const std::string&) { s.appendFails = "Permission denied"; },
       .result = LogFileResult::kFailed,
       .why = "Permission denied"},
      {.name = "a folder is no log",
       .scene = [](FakeLogFilesState&,
                   const std::string& path) { std::filesystem::create_directory(path); },
       .result = LogFileResult::kNotAFile,
       .why = "a folder"},
      {.name = "a write that took nothing",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s,
                   const std::string&) { s.writeFails = "No space left on device"; },
       .result = LogFileResult::kFailed,
       .why = "No space left on device"},
      {.name = "a short write is cut back",
       .before = kBefore,
       .scene = [shortWrite](FakeLogFilesState& s, const std::string&) { shortWrite(s); },
       .result = LogFileResult::kFailed,
       .why = "No space left on device"},
      {.name = "a short write whose cut fails says what stays",
       .before = kBefore,
       .scene =
           [shortWrite](FakeLogFilesState& s, const std::string&) {
             shortWrite(s);
             s.truncateFails = "Input/output error";
           },
       .result = LogFileResult::kPartlyAppended,
       .why = "No space left on device; 3 bytes of it stay in the file (cutting them off failed: "
              "Input/output error)",
       .after = kBefore + kRecord.substr(0, 3)},
      // Without the lock only a file that holds nothing after our part is cut.
      {.name = "unlocked, a short write alone is cut back",
       .before = kBefore,
       .scene =
           [shortWrite](FakeLogFilesState& s, const std::string&) {
             shortWrite(s);
             s.noLocks = true;
           },
       .result = LogFileResult::kFailed,
       .why = "No space left on device"},
      {.name = "unlocked, another program's record after ours is never cut",
       .before = kBefore,
       .scene =
           [shortWrite](FakeLogFilesState& s, const std::string&) {
             shortWrite(s);
             s.noLocks = true;
             s.appendedMeanwhile = "theirs\n";
           },
       .result = LogFileResult::kPartlyAppended,
       .why = "No space left on device; 3 bytes of it stay in the file (another program appended "
              "after them)",
       .after = kBefore + kRecord.substr(0, 3) + "theirs\n"},
      {.name = "a close that reports a failure after the write",
       .before = kBefore,
       .scene = [](FakeLogFilesState& s,
                   const std::string&) { s.closeFails = "Input/output error"; },
       .result = LogFileResult::kPartlyAppended,
       .why = "closing it failed: Input/output error; the record may or may not be in it",
       .after = kBefore + kRecord},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsReset();
    FakeLogFilesReset();
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.File("watch.csv");
    if (c.before) WriteWholeFile(path, *c.before);
    if (c.scene) c.scene(FakeLogFiles(), path);
    const uint64_t start = FakeOs().now;

    std::string why;
    EXPECT_EQ(static_cast<int>(AppendToLogFile(path, kRecord, why)), static_cast<int>(c.result));
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(FakeOs().now - start, uint64_t{c.waitedMs} * kFileTimeUnitsPerMs);
    const std::string was = c.before.value_or("");
    const std::string after = c.after                            ? *c.after
                              : c.result == LogFileResult::kDone ? was + kRecord
                                                                 : was;
    if (std::filesystem::is_regular_file(path) || !after.empty()) {
      EXPECT_EQ(ReadWholeFile(path), after);
    }
  }
  FakeLogFilesReset();
}

}  // namespace
