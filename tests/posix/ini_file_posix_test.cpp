// The POSIX side of the INI file seam on real files in a temporary folder: how
// a file is found (letter case, either slash, what is not a regular file),
// that its text reads by the Windows rules (line ends, names, numbers,
// buffers), and that one reading answers every key.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ini_file.h"

namespace {

class PosixProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orv_profile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& path : created_) remove(path.c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    created_.push_back(path);
  }
  // The file as the tools name it: directory, a backslash, the name.
  std::string Path(const std::string& name) const { return dir_ + "\\" + name; }
  // Opens the file and reads one key of it.
  OsIniValue Read(const char* section, const char* key, const std::string& file,
                  int32_t fallback = -7) {
    OsOpenIniFile(Path(file).c_str());
    return Value(section, key, fallback);
  }
  // A key of the file opened last.
  static OsIniValue Value(const char* section, const char* key, int32_t fallback = -7) {
    OsIniValue value;
    memset(&value, 'x', sizeof value);
    OsReadIniValue(section, key, fallback, &value);
    EXPECT_EQ(value.length, strlen(value.text));
    return value;
  }
  std::string Get(const char* section, const char* key, const std::string& file) {
    return Read(section, key, file).text;
  }
  bool Found(const std::string& file) { return OsOpenIniFile(Path(file).c_str()); }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(PosixProfileTest, TheFileIsFoundWhateverTheLetterCaseOfItsName) {
  Write("orv2param.ini", "[heq_info]\nheq_a=1\n");
  EXPECT_EQ(Get("heq_info", "heq_a", "ORV2PARAM.INI"), "1");
  EXPECT_EQ(Get("heq_info", "heq_a", "Orv2Param.Ini"), "1");
  // Either slash separates the directory from the name.
  ASSERT_TRUE(OsOpenIniFile((dir_ + "/ORV2PARAM.INI").c_str()));
  EXPECT_STREQ(Value("heq_info", "heq_a").text, "1");
}

// The programs say which file they read: its name as the folder holds it.
TEST_F(PosixProfileTest, TheFileOpenedIsNamedAsItsFolderSpellsIt) {
  Write("orv2param.ini", "[heq_info]\nheq_a=1\n");
  const struct {
    std::string asked;
    std::string opened;
  } cases[] = {
      {dir_ + "/ORV2PARAM.INI", dir_ + "/orv2param.ini"},
      {dir_ + "/Orv2Param.Ini", dir_ + "/orv2param.ini"},
      {dir_ + "/orv2param.ini", dir_ + "/orv2param.ini"},
      {dir_ + "/ORV1PARAM.INI", dir_ + "/ORV1PARAM.INI"},  // none found: as asked
  };
  for (const auto& c : cases) {
    OsOpenIniFile(c.asked.c_str());
    EXPECT_EQ(OsOpenedIniPath(), c.opened) << c.asked;
  }
}

// As the private-profile calls list them: every key of the first section of
// the name, a key written twice twice; every section.
TEST_F(PosixProfileTest, TheKeysOfASectionAndTheSectionsAreListedInTheirOrder) {
  Write("k.ini", "[other]\nx=1\n[HEQ_info]\nheq_b=2\nheq_a=1\nHEQ_B=3\nbare\n[heq_info]\nlate=4\n");
  OsOpenIniFile(Path("k.ini").c_str());
  EXPECT_EQ(OsIniKeys("heq_info"), (std::vector<std::string>{"heq_b", "heq_a", "HEQ_B", "bare"}));
  EXPECT_EQ(OsIniKeys("none"), std::vector<std::string>{});
  EXPECT_EQ(OsIniSections(), (std::vector<std::string>{"other", "HEQ_info", "heq_info"}));
}

// ini=FILE: a relative name from the current folder; a folder or a FIFO is
// refused before it is read (a FIFO would wait for a writer).
TEST_F(PosixProfileTest, ANamedFileGetsItsFullPathAndMustBeAFile) {
  Write("named.ini", "[s]\n");
  ASSERT_EQ(mkfifo((dir_ + "/fifo.ini").c_str(), 0600), 0);
  created_.push_back(dir_ + "/fifo.ini");
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string here = cwd;
  free(cwd);
  const struct {
    std::string name;
    bool accepted;
    std::string path;  // or the reason
  } cases[] = {
      {dir_ + "/named.ini", true, dir_ + "/named.ini"},
      {dir_ + "/missing.ini", true, dir_ + "/missing.ini"},  // found missing when opened
      {"rel/w.ini", true, here + "/rel/w.ini"},
      {dir_, false, "it is a folder"},
      {dir_ + "/fifo.ini", false, "it is not a regular file"},
  };
  for (const auto& c : cases) {
    std::string path, why;
    EXPECT_EQ(OsIniFullPath(c.name, path, why), c.accepted) << c.name;
    EXPECT_EQ(c.accepted ? path : why, c.path) << c.name;
  }
}

TEST_F(PosixProfileTest, AnExactNameWinsOverOthersThatDifferInCase) {
  Write("ORV2PARAM.INI", "[s]\nk=exact\n");
  Write("orv2param.ini", "[s]\nk=lower\n");
  EXPECT_EQ(Get("s", "k", "ORV2PARAM.INI"), "exact");
  EXPECT_EQ(Get("s", "k", "orv2param.ini"), "lower");
  // Neither spelling: the first in byte order.
  EXPECT_EQ(Get("s", "k", "Orv2param.ini"), "exact");
}

TEST_F(PosixProfileTest, WhatCannotBeReadReadsAsAnEmptyFile) {
  ASSERT_EQ(mkdir((dir_ + "/ADIR.INI").c_str(), 0700), 0);
  created_.insert(created_.begin(), dir_ + "/ADIR.INI");
  ASSERT_EQ(mkfifo((dir_ + "/FIFO.INI").c_str(), 0600), 0);  // opening it must not wait
  created_.push_back(dir_ + "/FIFO.INI");
  for (const char* name : {"MISSING.INI", "ADIR.INI", "FIFO.INI"}) {
    EXPECT_FALSE(Found(name)) << name;
    const OsIniValue value = Value("s", "k");
    EXPECT_EQ(value.length, 0u) << name;
    EXPECT_EQ(value.readAs, static_cast<uint32_t>(-7)) << name;
  }
}

TEST_F(PosixProfileTest, CrLfAndLfFilesReadAlike) {
  const std::string lines[] = {"; comment",        "[Heq_Info]", "  HEQ_A = 0x10 ", "heq_b=-5",
                               "heq_c=\"quoted\"", "[second]",   "heq_a=2"};
  for (const char* end : {"\n", "\r\n"}) {
    std::string text = "\xEF\xBB\xBF";  // a byte order mark is skipped
    for (const std::string& line : lines) text += line + end;
    Write("A.INI", text);
    ASSERT_TRUE(Found("A.INI"));
    EXPECT_STREQ(Value("heq_info", "heq_a").text, "0x10");
    EXPECT_EQ(Value("HEQ_INFO", "heq_a").readAs, 16u);
    EXPECT_EQ(Value("heq_info", "Heq_B").readAs, static_cast<uint32_t>(-5));
    EXPECT_STREQ(Value("heq_info", "heq_c").text, "quoted");
    EXPECT_STREQ(Value("second", "heq_a").text, "2");
  }
}

TEST_F(PosixProfileTest, AValueIsCutToItsBufferAsOnWindows) {
  const std::string longValue(300, '7');
  Write("B.INI", "[alpha]\nk=" + longValue + "\n[beta]\n");
  const OsIniValue value = Read("alpha", "k", "B.INI");
  EXPECT_EQ(value.length, kIniValueSize - 1);
  EXPECT_EQ(std::string(value.text), longValue.substr(0, kIniValueSize - 1));
}

TEST_F(PosixProfileTest, OnlyANamedSectionMakesAFileAnIniFile) {
  Write("NONE.INI", "k=1\n; a comment\n[]\nj=2\n");
  Write("ONE.INI", "k=1\n[beta]\n");
  EXPECT_FALSE(Found("NONE.INI"));
  EXPECT_TRUE(Found("ONE.INI"));
}

TEST_F(PosixProfileTest, OneReadingAnswersEveryKeyOfTheFileOpened) {
  Write("C.INI", "[heq_info]\nheq_a=1\nheq_b=2\n");
  ASSERT_TRUE(Found("C.INI"));
  EXPECT_STREQ(Value("heq_info", "heq_a").text, "1");
  // Replaced between two keys' reads: the second key still comes from the
  // version the first came from, never a mix of the two.
  Write("C.INI", "[heq_info]\nheq_a=10\nheq_b=20\n");
  EXPECT_STREQ(Value("heq_info", "heq_b").text, "2");
  remove((dir_ + "/C.INI").c_str());
  EXPECT_EQ(Value("heq_info", "heq_b").readAs, 2u);
  // Opening it again reads what is there now.
  Write("C.INI", "[heq_info]\nheq_a=10\nheq_b=20\n");
  EXPECT_STREQ(Read("heq_info", "heq_b", "C.INI").text, "20");
}

TEST_F(PosixProfileTest, TheCurrentFolderIsGivenOnlyWhenItFits) {
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string expected = cwd;
  free(cwd);
  std::vector<char> buffer(expected.size() + 1, 'x');
  // Too small by one (no room for the terminating zero): none, and nothing copied.
  EXPECT_EQ(OsCurrentFolder(buffer.data(), expected.size()), 0u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(OsCurrentFolder(buffer.data(), buffer.size()), expected.size());
  EXPECT_EQ(std::string(buffer.data()), expected);
}

}  // namespace
