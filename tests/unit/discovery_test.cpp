// Finding the access point's port: the port-name parser and the choice among
// the listed ports.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_ports.h"
#include "link/discovery.h"
#include "link/rux.h"
#include "platform/portable/port_name.h"

namespace {

// One parser case: the text, whether it names a COM port, and the number expected when it does.
struct NameCase {
  const char* name;
  bool isPort;
  uint32_t number;
};

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, AcceptsComFollowedByDigitsOnly) {
  // Seeded with a value no case expects, so a rejected name is shown to leave the output untouched
  // rather than zeroed.
  uint32_t number = 12345;
  EXPECT_EQ(ParseComPortName(GetParam().name, number), GetParam().isPort) << GetParam().name;
  EXPECT_EQ(number, GetParam().isPort ? GetParam().number : 12345u) << GetParam().name;
}

// The prefix matches in any letter case and leading zeros are allowed ("COM007" is 7). 2147483647
// is the largest number accepted; one more, or a far longer run of digits, is refused instead of
// wrapping. Any character after the digits (":"), a space or a sign refuses the name, and so does
// a prefix that is missing, short or not at the start.
INSTANTIATE_TEST_SUITE_P(Names, PortNameTest,
                         ::testing::Values(NameCase{"COM5", true, 5}, NameCase{"com7", true, 7},
                                           NameCase{"cOm12", true, 12},
                                           NameCase{"COM256", true, 256},
                                           NameCase{"COM007", true, 7},
                                           NameCase{"COM2147483647", true, 2147483647u},
                                           NameCase{"COM2147483648", false, 0},
                                           NameCase{"COM99999999999999999999999", false, 0},
                                           NameCase{"COM3:", false, 0}, NameCase{"COM", false, 0},
                                           NameCase{"COMX", false, 0}, NameCase{"COM 3", false, 0},
                                           NameCase{"COM-3", false, 0}, NameCase{"COM+3", false, 0},
                                           NameCase{"LPT1", false, 0}, NameCase{"CO", false, 0},
                                           NameCase{"", false, 0}, NameCase{"XCOM3", false, 0}));

// A null text is refused by both functions rather than read.
TEST(PortName, MissingTextIsNotAPort) {
  uint32_t number = 1;
  EXPECT_FALSE(ParseComPortName(nullptr, number));
  EXPECT_FALSE(IsDecimalDigits(nullptr));
}

// An empty string does not count as digits, and neither does a character just below '0' ('/') or
// just above '9' (':'), nor a byte above the ASCII range.
TEST(IsDecimalDigits, OnlyDigitsAndNotEmpty) {
  EXPECT_TRUE(IsDecimalDigits("0"));
  EXPECT_TRUE(IsDecimalDigits("0123456789"));
  EXPECT_FALSE(IsDecimalDigits(""));
  EXPECT_FALSE(IsDecimalDigits("12a"));
  EXPECT_FALSE(IsDecimalDigits("/"));
  EXPECT_FALSE(IsDecimalDigits(":"));
  EXPECT_FALSE(IsDecimalDigits("\xB9"));  // a superscript one in Latin-1
}

// The exact description the fake port list uses for the access point; the cases below build near
// misses from it.
const std::string kRight = kFakeAccessPointDescription;

// One listing scenario: the (port number, description) pairs the fake lists in order, whether the
// listing fails, and the expected result and port.
struct ChoiceCase {
  const char* name;
  std::vector<std::pair<uint32_t, std::string>> ports;
  bool listFails;
  bool found;
  uint8_t port;
};

class GetComTest : public ::testing::TestWithParam<ChoiceCase> {};

// The port is seeded with 99 to show it is left alone when nothing is found, and the listing must
// be asked exactly once per call.
TEST_P(GetComTest, PicksTheFirstExactDescriptionThatFitsEightBits) {
  const ChoiceCase& c = GetParam();
  FakePortsReset();
  FakePorts().ports = c.ports;
  FakePorts().fail = c.listFails;
  uint8_t port = 99;
  EXPECT_EQ(RUX_GetCOM(port), c.found);
  EXPECT_EQ(port, c.found ? c.port : 99);
  EXPECT_EQ(FakePorts().calls, 1);
}

// Only an exact, case-sensitive match of the whole description counts, and the first match in list
// order wins. Numbers above 255 do not fit the 8-bit output and are skipped, so the next match is
// taken: 256 and 300 are passed over and 7 is returned. Ports 0 and 255 both fit.
INSTANTIATE_TEST_SUITE_P(
    Lists, GetComTest,
    ::testing::Values(
        ChoiceCase{"single", {{5, kRight}}, false, true, 5},
        ChoiceCase{"firstOfTwoWins", {{9, kRight}, {4, kRight}}, false, true, 9},
        ChoiceCase{
            "otherPortsBefore", {{1, "Communications Port"}, {3, ""}, {6, kRight}}, false, true, 6},
        ChoiceCase{
            "caseDiffers", {{5, "TI CC1111 low-power RF to USB CDC serial port"}}, false, false, 0},
        ChoiceCase{"trailingPortName", {{5, kRight + " (COM5)"}}, false, false, 0},
        ChoiceCase{"prefixOnly", {{5, kRight.substr(0, kRight.size() - 1)}}, false, false, 0},
        ChoiceCase{"noPorts", {}, false, false, 0},
        ChoiceCase{"listFails", {{5, kRight}}, true, false, 0},
        ChoiceCase{"above255Skipped", {{256, kRight}}, false, false, 0},
        ChoiceCase{"above255SkippedNextTaken",
                   {{256, kRight}, {300, kRight}, {7, kRight}},
                   false,
                   true,
                   7},
        ChoiceCase{"port255Fits", {{255, kRight}}, false, true, 255},
        ChoiceCase{"port0", {{0, kRight}}, false, true, 0}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

}  // namespace
