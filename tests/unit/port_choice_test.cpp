// Discovery by USB descriptors: which listed port is the access point, and
// what the user is told when the choice is not clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "link/port_choice.h"

namespace {

// Builds a port that is both USB and CDC ACM. The ids default to -1 and the descriptor texts to
// empty, which is the shape the "silent" rows below use for a device that says nothing about
// itself.
UsbSerialPort Acm(const char* path, const char* manufacturer = "", const char* product = "",
                  int vid = -1, int pid = -1) {
  UsbSerialPort port;
  port.path = path;
  port.usb = true;
  port.cdcAcm = true;
  port.vendorId = vid;
  port.productId = pid;
  port.manufacturer = manufacturer;
  port.product = product;
  return port;
}

// Starts from Acm with the fixed ids 0403:6001, then clears cdcAcm. The port stays USB but is not
// CDC ACM, and the product text lets a row give such a port a name.
UsbSerialPort UsbNotAcm(const char* path, const char* product = "") {
  UsbSerialPort port = Acm(path, "FTDI", product, 0x0403, 0x6001);
  port.cdcAcm = false;
  return port;
}

// Only the path is set, so every other field keeps the type's default. The table expects such a
// port to count as built-in and never to be chosen.
UsbSerialPort Native(const char* path) {
  UsbSerialPort port;
  port.path = path;
  return port;
}

// Each row lists the ports in order with the expected kind. chosen and candidates are indexes into
// that list: for example, {0, 2} in the row where a silent port sits between two ports that name
// the chip.
TEST(ChooseAccessPointPort, Table) {
  const struct {
    const char* name;
    std::vector<UsbSerialPort> ports;
    PortChoiceKind kind;
    size_t chosen;
    std::vector<size_t> candidates;
    // clang-format off
  } cases[] = {
      {"nothing present", {}, PortChoiceKind::kNone, 0, {}},
      {"only built-in ports", {Native("/dev/ttyS0"), Native("/dev/ttyS1")}, PortChoiceKind::kNone,
       0, {}},
      {"USB adapter that is no CDC ACM port", {UsbNotAcm("/dev/ttyUSB0")}, PortChoiceKind::kNone,
       0, {}},
      {"product names the chip",
       {Native("/dev/ttyS0"), Acm("/dev/ttyACM0", "Maker", "Phone modem"),
        Acm("/dev/ttyACM1", "Texas Instruments", "CC1111 Wireless Dongle")},
       PortChoiceKind::kNamed, 2, {}},
      {"product names the access point in another letter case",
       {Acm("/dev/ttyACM0", "Maker", "USB ACCESS POINT"), Acm("/dev/ttyACM1")},
       PortChoiceKind::kNamed, 0, {}},
      {"manufacturer names the chip, not a CDC ACM port",
       {UsbNotAcm("/dev/ttyUSB0", "Bridge"), Acm("/dev/ttyACM0")},
       PortChoiceKind::kOnlyCdcAcm, 1, {}},
      {"the only CDC ACM port, silent about itself",
       {Native("/dev/ttyS0"), UsbNotAcm("/dev/ttyUSB0"), Acm("/dev/ttyACM3", "", "", 0x1234, 1)},
       PortChoiceKind::kOnlyCdcAcm, 2, {}},
      {"two silent CDC ACM ports", {Acm("/dev/ttyACM0"), Acm("/dev/ttyACM1")},
       PortChoiceKind::kSeveral, 0, {0, 1}},
      {"two that name the chip, beside a silent one",
       {Acm("/dev/ttyACM0", "", "CC1111 AP"), Acm("/dev/ttyACM1"),
        Acm("/dev/ttyACM2", "CC1111 maker", "")},
       PortChoiceKind::kSeveral, 0, {0, 2}},
      // A built-in port cannot name itself by USB descriptors, whatever its texts.
      {"built-in port with a chip-like text", {[] {
          // A lambda lets this built-in port carry a chip-like product text inside the
          // brace-initialized table.
          UsbSerialPort p = Native("/dev/ttyS0");
          p.product = "CC1111";
          return p;
        }()},
       PortChoiceKind::kNone, 0, {}},
      {"a near name is no name", {Acm("/dev/ttyACM0", "", "CC111 dongle"), Acm("/dev/ttyACM1")},
       PortChoiceKind::kSeveral, 0, {0, 1}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Adds the row's name to any failure reported in this iteration.
    SCOPED_TRACE(c.name);
    const PortChoice choice = ChooseAccessPointPort(c.ports);
    // The enum is compared as int, so a mismatch prints as a readable number.
    EXPECT_EQ(static_cast<int>(choice.kind), static_cast<int>(c.kind));
    // chosen is checked only for the two kinds that pick one port. candidates is checked on every
    // row, so it must be empty whenever a single port is picked.
    if (c.kind == PortChoiceKind::kNamed || c.kind == PortChoiceKind::kOnlyCdcAcm) {
      EXPECT_EQ(choice.chosen, c.chosen);
    }
    EXPECT_EQ(choice.candidates, c.candidates);
  }
}

TEST(DescribePort, PathThenWhatIsKnown) {
  EXPECT_EQ(DescribePort(Native("/dev/ttyS0")), "/dev/ttyS0");
  EXPECT_EQ(DescribePort(Acm("/dev/ttyACM0")), "/dev/ttyACM0 (USB)");
  // The expected text shows the format: the ids print as four lowercase hex digits joined by a
  // colon, followed by manufacturer, product and serial in that order.
  UsbSerialPort full = Acm("/dev/ttyACM1", "Maker", "Radio AP", 0x0451, 0x16a6);
  full.serial = "0042";
  EXPECT_EQ(DescribePort(full), "/dev/ttyACM1 (USB 0451:16a6, Maker, Radio AP, 0042)");
}

// A device chooses its own descriptor texts: a line break or an escape
// sequence in one must neither split the list of ports nor reach the
// terminal as a control code.
TEST(DescribePort, ControlCharactersInDescriptorsShownAsQuestionMarks) {
  // Newline, escape, delete, carriage return and tab each become one '?'. The printable rest of
  // the escape sequence stays, as in "?[2J".
  UsbSerialPort odd = Acm("/dev/ttyACM2", "Ma\nker", "\x1b[2JRadio\x7f", 0x0451, 0x16a6);
  odd.serial = "00\r42\t";
  EXPECT_EQ(DescribePort(odd), "/dev/ttyACM2 (USB 0451:16a6, Ma?ker, ?[2JRadio?, 00?42?)");
  // Text beyond ASCII is the device's own spelling and stays.
  EXPECT_EQ(DescribePort(Acm("/dev/ttyACM3", "M\xc3\xa4ker")), "/dev/ttyACM3 (USB, M\xc3\xa4ker)");
}

// What discovery finds and says for each outcome; it prints nothing itself.
TEST(FindUsbAccessPoint, ResultsAndTheirTexts) {
  // Each row sets what the faked listing returns, then gives the expected search result, path,
  // note and reason. An empty string means nothing comes back in that output.
  const struct {
    const char* name;
    UsbPortListing listing;
    std::vector<UsbSerialPort> ports;
    PortSearch search;
    const char* path;
    const char* note;
    const char* why;
    // clang-format off
  } cases[] = {
      {"Windows", UsbPortListing::kUnsupported, {}, PortSearch::kUnsupported, "", "", ""},
      // A failing listing is not "no access point": its reason comes back.
      {"listing failed", UsbPortListing::kFailed, {}, PortSearch::kListingFailed, "", "",
       "the system's reason"},
      {"none", UsbPortListing::kListed, {Native("/dev/ttyS0")}, PortSearch::kNotFound, "", "", ""},
      {"named", UsbPortListing::kListed,
       {Acm("/dev/ttyACM0"), Acm("/dev/ttyACM1", "", "CC1111 access point")}, PortSearch::kFound,
       "/dev/ttyACM1", "", ""},
      {"only CDC ACM", UsbPortListing::kListed, {Acm("/dev/ttyACM4", "Maker", "", 0x1d50, 0x6089)},
       PortSearch::kFound, "/dev/ttyACM4",
       "No port names the access point; using the only USB serial port, "
       "/dev/ttyACM4 (USB 1d50:6089, Maker)\n", ""},
      {"several", UsbPortListing::kListed, {Acm("/dev/ttyACM0"), Acm("/dev/ttyACM1", "Maker")},
       PortSearch::kSeveral, "", "",
       "Several serial ports could be the access point; none was opened:\n"
       "  /dev/ttyACM0 (USB)\n"
       "  /dev/ttyACM1 (USB, Maker)\n"
       "Name the access point's port with port=, for example port=/dev/ttyACM0\n"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOsReset();
    FakePortsReset();
    FakePorts().usbListing = c.listing;
    FakePorts().usbPorts = c.ports;
    std::string path;
    // note starts as "stale", so the check below proves FindUsbAccessPoint overwrites it, leaving
    // it empty when there is nothing to note.
    std::string note = "stale";
    std::string why;
    EXPECT_EQ(static_cast<int>(FindUsbAccessPoint(path, note, why)), static_cast<int>(c.search));
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(why, c.why);
    // Both streams stay empty on every row, because discovery hands its texts back through note
    // and why instead of printing them.
    EXPECT_EQ(FakeOs().err, "");
    EXPECT_EQ(FakeOs().out, "");
  }
}

}  // namespace
