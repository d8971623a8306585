// Notes on standard error start their own line: after the progress cues
// (block digits, sample dots, a closing "\r") a "\n" comes first.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/fake_os.h"
#include "platform/portable/output.h"

namespace {

struct NoteCase {
  const char* name;
  std::function<void()> before;  // what the run wrote before the note
  std::string err;               // standard error after the note
};

TEST(OutputNote, StartsItsOwnLineAfterTheCues) {
  const NoteCase cases[] = {
      {"nothing open", [] {}, "note\n"},
      {"block digits", [] { PrintCue("01234"); }, "01234\nnote\n"},
      {"digits and dots, each line closed by a return",
       [] {
         PrintCue("0123\r");
         PrintCue("......\r");
       },
       "0123\r......\r\nnote\n"},
      {"a cue ending its line", [] { PrintCue("Waiting ...\n"); }, "Waiting ...\nnote\n"},
      {"a refusal", [] { PrintRefusal("refused\n"); }, "refused\nnote\n"},
      {"a failure on both streams", [] { PrintFailure("Communication error!\n"); },
       "Communication error!\nnote\n"},
      {"a note before", [] { PrintNote("first\n"); }, "first\nnote\n"},
      {"results on standard output leave standard error's line open",
       [] {
         PrintCue("...");
         PrintResult("average diff = 250\n");
       },
       "...\nnote\n"},
      {"a long cue", [] { PrintCue("%s", std::string(3000, '.').c_str()); },
       std::string(3000, '.') + "\nnote\n"},
  };
  for (const NoteCase& c : cases) {
    FakeOsReset();
    PrintCue("\n");  // every case starts on a closed line
    FakeOs().err.clear();
    c.before();
    PrintNote("note\n");
    EXPECT_EQ(FakeOs().err, c.err) << c.name;
  }
}

TEST(OutputNote, GoesToStandardErrorOnly) {
  FakeOsReset();
  PrintCue("..\r");
  PrintNote("cannot append to %s: %s\n", "watch.csv", "No space left on device");
  EXPECT_EQ(FakeOs().out, "");
  EXPECT_EQ(FakeOs().err, "..\r\ncannot append to watch.csv: No space left on device\n");
}

}  // namespace
