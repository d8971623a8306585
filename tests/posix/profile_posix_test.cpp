// The POSIX INI reader on real files in a temporary folder: how a file is
// found (letter case, either slash, what is not a regular file) and that its
// text reads by the Windows rules (line ends, names, numbers, buffers).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os.h"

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
  std::string Get(const char* section, const char* key, const std::string& file,
                  const char* fallback = "none") {
    char buffer[256];
    const uint32_t length =
        OsGetPrivateProfileStringA(section, key, fallback, buffer, sizeof buffer, Path(file).c_str());
    EXPECT_EQ(length, strlen(buffer));
    return buffer;
  }
  std::vector<std::string> Sections(const std::string& file) {
    char buffer[256];
    const uint32_t length = OsGetPrivateProfileSectionNamesA(buffer, sizeof buffer, Path(file).c_str());
    std::vector<std::string> names;
    for (uint32_t at = 0; at < length; at += static_cast<uint32_t>(strlen(buffer + at)) + 1)
      names.push_back(buffer + at);
    return names;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(PosixProfileTest, TheFileIsFoundWhateverTheLetterCaseOfItsName) {
  Write("orv2param.ini", "[heq_info]\nheq_a=1\n");
  EXPECT_EQ(Get("heq_info", "heq_a", "ORV2PARAM.INI"), "1");
  EXPECT_EQ(Get("heq_info", "heq_a", "Orv2Param.Ini"), "1");
  // Either slash separates the directory from the name.
  char buffer[16];
  EXPECT_EQ(OsGetPrivateProfileStringA("heq_info", "heq_a", "", buffer, sizeof buffer,
                                       (dir_ + "/ORV2PARAM.INI").c_str()),
            1u);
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
    EXPECT_EQ(Get("s", "k", name, "fallback  "), "fallback") << name;
    EXPECT_TRUE(Sections(name).empty()) << name;
    EXPECT_EQ(OsGetPrivateProfileIntA("s", "k", -7, Path(name).c_str()), static_cast<uint32_t>(-7));
  }
  char buffer[4] = "xx";
  EXPECT_EQ(OsGetPrivateProfileSectionNamesA(buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(PosixProfileTest, CrLfAndLfFilesReadAlike) {
  const std::string lines[] = {"; comment", "[Heq_Info]", "  HEQ_A = 0x10 ", "heq_b=-5",
                               "heq_c=\"quoted\"", "[second]", "heq_a=2"};
  for (const char* end : {"\n", "\r\n"}) {
    std::string text = "\xEF\xBB\xBF";  // a byte order mark is skipped
    for (const std::string& line : lines) text += line + end;
    Write("A.INI", text);
    EXPECT_EQ(Get("heq_info", "heq_a", "A.INI"), "0x10");
    EXPECT_EQ(OsGetPrivateProfileIntA("HEQ_INFO", "heq_a", 0, Path("A.INI").c_str()), 16u);
    EXPECT_EQ(OsGetPrivateProfileIntA("heq_info", "Heq_B", 0, Path("A.INI").c_str()),
              static_cast<uint32_t>(-5));
    EXPECT_EQ(Get("heq_info", "heq_c", "A.INI"), "quoted");
    EXPECT_EQ(Get("second", "heq_a", "A.INI"), "2");
    EXPECT_EQ(Sections("A.INI"), (std::vector<std::string>{"Heq_Info", "second"}));
  }
}

TEST_F(PosixProfileTest, BuffersAreCutAsOnWindows) {
  Write("B.INI", "[alpha]\nk=abcdef\n[beta]\n");
  char buffer[8];
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(OsGetPrivateProfileStringA("alpha", "k", "", buffer, 4, Path("B.INI").c_str()), 3u);
  EXPECT_STREQ(buffer, "abc");
  // "alpha\0beta\0\0" needs 12 bytes: cut to size - 2 with two zeros at the end.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(OsGetPrivateProfileSectionNamesA(buffer, 8, Path("B.INI").c_str()), 6u);
  EXPECT_EQ(std::string(buffer, 8), std::string("alpha\0\0\0", 8));
}

TEST_F(PosixProfileTest, TheCurrentDirectoryFollowsTheWindowsSizeRules) {
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string expected = cwd;
  free(cwd);
  std::vector<char> buffer(expected.size() + 1, 'x');
  // Too small by one: the size needed, and nothing copied.
  EXPECT_EQ(OsGetCurrentDirectoryA(static_cast<uint32_t>(expected.size()), buffer.data()),
            expected.size() + 1);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(OsGetCurrentDirectoryA(static_cast<uint32_t>(buffer.size()), buffer.data()),
            expected.size());
  EXPECT_EQ(std::string(buffer.data()), expected);
}

}  // namespace
