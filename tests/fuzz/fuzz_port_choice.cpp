// The serial ports as the system describes them (paths and USB descriptor
// texts, which a USB device chooses) into discovery's choice and the lines
// that list them for the user; and the port= argument every program takes.
// The ports come first in the input; what is left is the command line, split
// at zero bytes.
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fakes/fake_ports.h"
#include "fuzz/support.h"
#include "link/port_choice.h"
#include "platform/portable/program_args.h"

namespace {

bool HasControlCharacter(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return true;
  }
  return false;
}

UsbSerialPort TakePort(FuzzedDataProvider& input) {
  UsbSerialPort port;
  port.path = "/dev/" + input.ConsumeRandomLengthString(24);
  port.usb = input.ConsumeBool();
  port.cdcAcm = input.ConsumeBool();
  port.vendorId = input.ConsumeIntegralInRange(-1, 0x1FFFF);
  port.productId = input.ConsumeIntegralInRange(-1, 0x1FFFF);
  port.manufacturer = input.ConsumeRandomLengthString(40);
  port.product = input.ConsumeRandomLengthString(40);
  port.serial = input.ConsumeRandomLengthString(40);
  return port;
}

void CheckChoice(const std::vector<UsbSerialPort>& ports) {
  std::vector<size_t> named, cdcAcm;
  for (size_t i = 0; i < ports.size(); ++i) {
    if (PortNamesAccessPoint(ports[i])) named.push_back(i);
    if (ports[i].usb && ports[i].cdcAcm) cdcAcm.push_back(i);
    FUZZ_CHECK(!PortNamesAccessPoint(ports[i]) || ports[i].usb);
  }
  const PortChoice choice = ChooseAccessPointPort(ports);
  switch (choice.kind) {
    case PortChoiceKind::kNamed: FUZZ_CHECK(named.size() == 1 && choice.chosen == named[0]); break;
    case PortChoiceKind::kOnlyCdcAcm:
      FUZZ_CHECK(named.empty() && cdcAcm.size() == 1 && choice.chosen == cdcAcm[0]);
      break;
    case PortChoiceKind::kSeveral:
      FUZZ_CHECK(choice.candidates == (named.empty() ? cdcAcm : named) &&
                 choice.candidates.size() >= 2);
      break;
    case PortChoiceKind::kNone: FUZZ_CHECK(named.empty() && cdcAcm.empty()); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  FuzzedDataProvider input(data, size);
  std::vector<UsbSerialPort> ports(input.ConsumeIntegralInRange<size_t>(0, 5));
  for (UsbSerialPort& port : ports) port = TakePort(input);

  CheckChoice(ports);
  for (const UsbSerialPort& port : ports) {
    // One line per port, whatever its device says about itself: a descriptor
    // text must not break the list or reach the terminal as a control code.
    const std::string line = DescribePort(port);
    FUZZ_CHECK(line.compare(0, port.path.size(), port.path) == 0 || HasControlCharacter(port.path));
    if (!HasControlCharacter(port.path)) FUZZ_CHECK(!HasControlCharacter(line));
  }
  FakePorts().usbListing = UsbPortListing::kListed;
  FakePorts().usbPorts = ports;
  std::string path;
  std::string note;
  std::string why;
  const PortSearch search = FindUsbAccessPoint(path, note, why);
  const PortChoice choice = ChooseAccessPointPort(ports);
  if (search == PortSearch::kFound) FUZZ_CHECK(path == ports[choice.chosen].path);
  FUZZ_CHECK(FakeOs().err.empty() && FakeOs().out.empty());  // discovery prints nothing
  if (choice.kind == PortChoiceKind::kSeveral) {
    // A heading, one line per candidate, the request to name one.
    size_t lines = 0;
    for (char c : why) lines += c == '\n';
    bool plainPaths = true;
    for (size_t index : choice.candidates)
      plainPaths = plainPaths && !HasControlCharacter(ports[index].path);
    if (plainPaths) FUZZ_CHECK(lines == choice.candidates.size() + 2);
  }

  // port=: the last one with a value, in any letter case.
  std::vector<std::string> arguments = {"orv2get"};
  std::string current;
  for (char c : input.ConsumeRemainingBytesAsString()) {
    if (c == '\0') {
      arguments.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);
  std::string expected;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    std::string head = a.substr(0, 5);
    for (char& c : head) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (head == "port=" && a.size() > 5) expected = a.substr(5);
  }
  FUZZ_CHECK(ParseProgramArgs(static_cast<int>(arguments.size()), argv.data()).port == expected);
  return 0;
}
