// The HEQ parameter tool's questions: the OLD/NEW table and the answers. An
// answer must be decided on its line alone: a long line may never answer the
// next question as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "tools/heq_params.h"
#include "tools/heq_questions.h"

namespace {

// lines are fed to standard input one per read, and answers holds the expected results of three
// ReadYesAnswer calls.
struct AnswerCase {
  const char* name;
  std::vector<std::string> lines;  // then end of input
  std::vector<bool> answers;       // three questions in a row
};

// GoogleTest uses this to print a failing parameter, so the case shows as its name rather than as
// raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class HeqAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(HeqAnswerTest, FirstCharacterOfTheWholeLineDecides) {
  FakeOsReset();
  for (const std::string& line : GetParam().lines) FakeOs().stdinLines.push_back(line);
  std::vector<bool> answers;
  // Three questions in a row. Once the lines run out, every further answer is false, as the
  // end_of_input case shows.
  for (int i = 0; i < 3; ++i) answers.push_back(ReadYesAnswer());
  EXPECT_EQ(answers, GetParam().answers);
  // Each line is consumed by exactly one question, so a long line leaves nothing behind to answer
  // the next one.
  EXPECT_TRUE(FakeOs().stdinLines.empty());
}

// The name lambda makes each case's name its test name, hence the underscores. "long_yes_then_no"
// shows that twelve y's answer only the first question. "leading_blank" is false because the first
// character is a blank, not y.
INSTANTIATE_TEST_SUITE_P(
    HeqAnswerLines, HeqAnswerTest,
    ::testing::Values(AnswerCase{"y", {"y"}, {true, false, false}},
                      AnswerCase{"Y", {"Y"}, {true, false, false}},
                      AnswerCase{"yes", {"yes"}, {true, false, false}},
                      AnswerCase{"yyyyyyy_once_only", {"yyyyyyy"}, {true, false, false}},
                      AnswerCase{"y_yy_once_only", {"y yy"}, {true, false, false}},
                      AnswerCase{
                          "long_yes_then_no", {"yyyyyyyyyyyy", "n", "y"}, {true, false, true}},
                      AnswerCase{"n", {"n"}, {false, false, false}},
                      AnswerCase{"empty_line", {"", "y"}, {false, true, false}},
                      AnswerCase{"end_of_input", {}, {false, false, false}},
                      AnswerCase{"nope", {"nope", "Yes", "yep"}, {false, true, true}},
                      AnswerCase{"leading_blank", {" y"}, {false, false, false}},
                      AnswerCase{"other_letters", {"j", "o", "1"}, {false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

// The old side holds the limits of the field types: INT32_MAX, -32768, 127, 255 and -1.
HeqParams Old() {
  HeqParams p{};
  p.heq_a = 1;
  p.heq_b = -2;
  p.heq_c = 2147483647;
  p.heq_temp_offset = -32768;
  p.inhibition_correction = 127;
  p.TC_flags = 255;
  p.T2_b = 0;
  p.T2_a5 = -1;
  return p;
}

HeqParams New() {
  HeqParams p{};
  p.heq_a = INT32_MIN;
  p.heq_b = 0;
  p.heq_c = 3;
  p.heq_temp_offset = 4464;
  // The byte 0xC8 read as int8_t is -56, which is what the NEW column prints.
  p.inhibition_correction = static_cast<int8_t>(0xC8);
  p.TC_flags = 128;
  p.T2_b = 32767;
  p.T2_a5 = 5;
  return p;
}

TEST(HeqTableTest, HeaderAndOneLinePerFieldInRecordOrder) {
  FakeOsReset();
  PrintHeqTable(Old(), New());
  // Names are left-aligned and both value columns right-aligned, with one line per field in the
  // order of kHeqFields.
  EXPECT_EQ(FakeOs().out,
            "                                  OLD (watch)            NEW (INI)\n"
            "heq_a                                       1          -2147483648\n"
            "heq_b                                      -2                    0\n"
            "heq_c                              2147483647                    3\n"
            "heq_temp_offset                        -32768                 4464\n"
            "inhibition_correction                     127                  -56\n"
            "TC_flags                                  255                  128\n"
            "T2_b                                        0                32767\n"
            "T2_a5                                      -1                    5\n");
  EXPECT_EQ(FakeOs().err, "");
}

TEST(HeqTableTest, EachQuestionIsAskedOnStandardOutputAndReadsOneLine) {
  FakeOsReset();
  PrintHeqTable(Old(), New());
  // The table alone is captured first, so the later check can require AskSetNewValues to print
  // exactly this table before its question.
  const std::string table = FakeOs().out;
  FakeOsReset();
  // "yes" answers the first question, "no" the second and "Y" the third, one line each.
  FakeOs().stdinLines = {"yes", "no", "Y"};
  EXPECT_TRUE(AskSetNewValues(Old(), New()));
  EXPECT_EQ(FakeOs().out,
            table + "\nDo you want to set the NEW values?\n(ENTER y or Y to continue):");
  FakeOs().out.clear();
  EXPECT_FALSE(AskWriteFlash());
  EXPECT_EQ(FakeOs().out,
            "\nDo you want to permanently write the NEW values into FLASH?\n(ENTER y or Y to "
            "continue):");
  FakeOs().out.clear();
  EXPECT_TRUE(AskResetWatch());
  EXPECT_EQ(FakeOs().out, "\nDo you want to RESET the watch?\n(ENTER y or Y to continue):");
  EXPECT_EQ(FakeOs().err, "");
}

}  // namespace
