// The append to a log (platform/portable/log_append.cpp), the one policy of
// every system, over the test double's steps: the lock waited for within its
// bound, a short write cut back, and never a record of another program cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/fake_log_files.h"
#include "fakes/fake_os.h"
#include "platform/log_files.h"
#include "temp_folder.h"

namespace {

// A complete record ending in a newline. Its first three bytes are what a short write leaves
// behind.
const std::string kRecord = "2026-12-10T08:00:00.000Z,reading\n";

// The default values describe a plain successful append to a file that does not exist yet, with no
// faults and no wait.
struct AppendCase {
  const char* name = "";
  std::optional<std::string> before = {};  // the file's text; none: no file
  bool folder = false;                     // a folder stands at the name
  FakeLogFilesState faults = {};           // what the file system does
  LogFileResult result = LogFileResult::kDone;
  std::string why = "";
  // The file's text after; none: what was there, with the record when kDone.
  std::optional<std::string> after = {};
  // The time is virtual: it advances on the test double's clock rather than in real time.
  uint32_t waitedMs = 0;  // virtual time the append took (the lock's wait)
};

TEST(AppendToLogFile, Cases) {
  const std::string kBefore = "header\n";
  const std::string kFull = "No space left on device";
  // Together the cases show the lock bound of 2 s. A lock held for 500 ms is simply waited out,
  // while one held for 60000 ms fails at 2000 ms. A short write that can be cut back reports
  // kFailed and leaves the file as it was. It becomes kPartlyAppended only when cutting fails,
  // when another program's text follows, or when the close fails after the write.
  const AppendCase cases[] = {
      {.name = "a new file is created with the record"},
      {.name = "the record goes after what is there", .before = kBefore},
      {.name = "a lock held a while is waited for",
       .before = kBefore,
       .faults = {.lockHeldMs = 500},
       .waitedMs = 500},
      {.name = "a lock held past its bound: nothing is written",
       .before = kBefore,
       .faults = {.lockHeldMs = 60000},
       .result = LogFileResult::kFailed,
       .why = "another program has held its lock for 2 s",
       .waitedMs = 2000},
      {.name = "a file system without locks is appended to unlocked",
       .before = kBefore,
       .faults = {.noLocks = true}},
      {.name = "the open refused",
       .before = kBefore,
       .faults = {.appendFails = "Permission denied"},
       .result = LogFileResult::kFailed,
       .why = "Permission denied"},
      {.name = "a folder is no log",
       .folder = true,
       .result = LogFileResult::kNotAFile,
       .why = "a folder"},
      {.name = "a write that took nothing",
       .before = kBefore,
       .faults = {.writeFails = kFull},
       .result = LogFileResult::kFailed,
       .why = kFull},
      {.name = "a short write is cut back",
       .before = kBefore,
       .faults = {.writeFails = kFull, .writeStopsAfter = 3},
       .result = LogFileResult::kFailed,
       .why = kFull},
      {.name = "a short write whose cut fails says what stays",
       .before = kBefore,
       .faults = {.writeFails = kFull, .writeStopsAfter = 3, .truncateFails = "Input/output error"},
       .result = LogFileResult::kPartlyAppended,
       .why = kFull + "; 3 bytes of it stay in the file (cutting them off failed: Input/output "
                      "error)",
       .after = kBefore + kRecord.substr(0, 3)},
      // Without the lock only a file that holds nothing after our part is cut.
      {.name = "unlocked, a short write alone is cut back",
       .before = kBefore,
       .faults = {.writeFails = kFull, .writeStopsAfter = 3, .noLocks = true},
       .result = LogFileResult::kFailed,
       .why = kFull},
      {.name = "unlocked, another program's record after ours is never cut",
       .before = kBefore,
       .faults = {.writeFails = kFull,
                  .writeStopsAfter = 3,
                  .appendedMeanwhile = "theirs\n",
                  .noLocks = true},
       .result = LogFileResult::kPartlyAppended,
       .why = kFull + "; 3 bytes of it stay in the file (another program appended after them)",
       .after = kBefore + kRecord.substr(0, 3) + "theirs\n"},
      {.name = "a close that reports a failure after the write",
       .before = kBefore,
       .faults = {.closeFails = "Input/output error"},
       .result = LogFileResult::kPartlyAppended,
       .why = "closing it failed: Input/output error; the record may or may not be in it",
       .after = kBefore + kRecord},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the virtual clock and captured output, so the wait measured for each case starts from
    // a clean state.
    FakeOsReset();
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string path = folder.File("watch.csv");
    if (c.before) WriteWholeFile(path, *c.before);
    // A directory at the log's name must give kNotAFile, not an open failure.
    if (c.folder) std::filesystem::create_directory(path);
    // The whole fault set is replaced, so no fault from the previous case carries over.
    FakeLogFiles() = c.faults;
    const uint64_t start = FakeOs().now;

    std::string why;
    // Compared as ints so that GoogleTest can print the result of a failed check.
    EXPECT_EQ(static_cast<int>(AppendToLogFile(path, kRecord, why)), static_cast<int>(c.result));
    EXPECT_EQ(why, c.why);
    // The expected wait in milliseconds is scaled to file-time units. A lock held for 500 ms must
    // advance the clock by exactly 500 * kFileTimeUnitsPerMs, and the default of zero means no
    // waiting at all.
    EXPECT_EQ(FakeOs().now - start, uint64_t{c.waitedMs} * kFileTimeUnitsPerMs);
    const std::string was = c.before.value_or("");
    // An explicit after wins. Otherwise kDone means the old text plus the record, and any other
    // result means the old text unchanged. For the new-file case the old text is "", so the file
    // must hold just kRecord.
    const std::string after = c.after                            ? *c.after
                              : c.result == LogFileResult::kDone ? was + kRecord
                                                                 : was;
    // In the folder case the path is a directory and nothing is expected, so no file read is
    // attempted.
    if (std::filesystem::is_regular_file(path) || !after.empty()) {
      EXPECT_EQ(ReadWholeFile(path), after);
    }
  }
  // The fault set is cleared so that later tests see a normal file system.
  FakeLogFilesReset();
}

}  // namespace
