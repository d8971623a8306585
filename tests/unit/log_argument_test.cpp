// log=FILE checked at a run's start: a path that cannot take the log (a
// folder, a folder that does not exist) is refused as an argument is, before
// the access point is looked for, by every program that takes log=.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fakes/fake_log_files.h"
#include "setter_test_support.h"
#include "sync/exit_status.h"
#include "temp_folder.h"
#include "tools/rate_logging.h"

namespace {

// Drops one trailing newline and returns the text after the last CR or LF. For example, "a\nb\n"
// gives "b", and text with no line break comes back whole.
std::string LastLine(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t end = t.find_last_of("\r\n");
  return end == std::string::npos ? t : t.substr(end + 1);
}

// Only log is set, so a refusal can come only from the log argument.
int RunGet(const std::string& log) {
  ProgramArgs args;
  args.log = log;
  return RunAccuracyReader(args);
}

int RunParam(const std::string& log) {
  ProgramArgs args;
  args.log = log;
  return RunHeqParameterTool(args);
}

TEST(LogArgument, APathThatCannotTakeTheLogIsRefusedBeforeAnythingIsOpened) {
  TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string missing = folder.File("no-such-folder/watch.csv");
  const struct {
    const char* tool;
    std::function<int(const std::string&)> run;
    int status;
  } tools[] = {
      {"ORV2GET", RunGet, kGetArgumentRefused},
      {"ORV2SET", [](const std::string& log) { return RunSetter({"log=" + log}); },
       kSetArgumentRefused},
      {"ORV2SET tempoff=",
       [](const std::string& log) {
         // A value to set is given as well, so the refusal must come before any setting is
         // attempted.
         return RunSetter({"tempoff=3", "log=" + log});
       },
       kSetArgumentRefused},
      {"ORV2PARAM", RunParam, kParamArgumentRefused},
  };
  // The first path is an existing folder; the second is a file inside a folder that does not
  // exist.
  const struct {
    std::string log;
    std::string why;
  } paths[] = {
      {folder.path(), folder.path() + " is a folder"},
      {missing, "cannot write " + missing + ": No such file or directory"},
  };
  for (const auto& tool : tools) {
    for (const auto& path : paths) {
      SCOPED_TRACE(std::string(tool.tool) + " log=" + path.log);
      ResetSetterWorld();
      FakeLogFilesReset();
      EXPECT_EQ(tool.run(path.log), tool.status);
      // All four tools use the same status value for a refused argument.
      EXPECT_EQ(tool.status, -6);
      const std::string refusal = "Argument \"log=" + path.log + "\" refused: " + path.why + ".";
      // The refusal is the last line on both standard output and standard error.
      EXPECT_EQ(LastLine(FakeOs().out), refusal) << FakeOs().out;
      EXPECT_EQ(LastLine(FakeOs().err), refusal) << FakeOs().err;
      // The access point is never opened and no frame goes out, so the check happens before the
      // watch is looked for.
      EXPECT_EQ(FakeAp().opens, 0);
      EXPECT_TRUE(FakeAp().frames.empty());
      // The only file system step is the check itself: nothing is created or opened for writing.
      EXPECT_EQ(FakeLogFiles().calls, std::vector<std::string>{"check " + path.log});
    }
  }
  // The check does not create the missing folder as a side effect.
  EXPECT_FALSE(std::filesystem::exists(folder.File("no-such-folder")));
}

}  // namespace
