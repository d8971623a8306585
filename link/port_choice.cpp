/*
 * Picks which listed serial port is the access point and turns ports into lines for the user.
 * FindUsbAccessPoint lists the ports with ListUsbSerialPorts and passes that vector to
 * ChooseAccessPointPort. The choice it gets back holds indices into that same vector, and it turns
 * them into a path, a note or a list of candidates. Ports whose USB manufacturer or product names
 * the access point are preferred. The only USB CDC ACM port is taken only when no port names
 * itself.
 */
#include "link/port_choice.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/portable/text.h"

namespace {

// Matched as substrings of the lowered text, so entries must be lower case to match at all.
constexpr const char* kNamesOfTheAccessPoint[] = {"cc1111", "access point"};

std::string LowerAscii(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool NamesAccessPoint(const std::string& text) {
  const std::string lower = LowerAscii(text);
  for (const char* name : kNamesOfTheAccessPoint) {
    // A substring hit is enough: a product text "USB Access Point v2" lowers to one containing
    // "access point".
    if (lower.find(name) != std::string::npos) return true;
  }
  return false;
}

// A USB device chooses its own descriptor texts: a control character in one
// (a line break, an escape sequence) is shown as '?', so that it can neither
// split the list of ports nor reach the terminal as a command.
std::string Printable(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are kept, so multi-byte UTF-8 texts pass unchanged.
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return shown;
}

std::string CandidatesText(const std::vector<UsbSerialPort>& ports, const PortChoice& choice) {
  std::string text = "Several serial ports could be the access point; none was opened:\n";
  // Only called for kSeveral, where at least two indices remain, so candidates[0] below exists.
  for (std::size_t index : choice.candidates) text += "  " + DescribePort(ports[index]) + "\n";
  return text + "Name the access point's port with port=, for example port=" +
         ports[choice.candidates[0]].path + "\n";
}

}  // namespace

bool PortNamesAccessPoint(const UsbSerialPort& port) {
  // A port without USB descriptors never qualifies, whatever its texts say.
  return port.usb && (NamesAccessPoint(port.manufacturer) || NamesAccessPoint(port.product));
}

PortChoice ChooseAccessPointPort(const std::vector<UsbSerialPort>& ports) {
  PortChoice choice;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (PortNamesAccessPoint(ports[i])) choice.candidates.push_back(i);
  }
  // The CDC ACM fallback runs only when no port named itself. With two named ports and one CDC ACM
  // port, the result is kSeveral over the two named ones.
  if (choice.candidates.empty()) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      if (ports[i].usb && ports[i].cdcAcm) choice.candidates.push_back(i);
    }
    if (choice.candidates.size() == 1) {
      choice.kind = PortChoiceKind::kOnlyCdcAcm;
      choice.chosen = choice.candidates[0];
      // Cleared so that candidates is non-empty only for kSeveral.
      choice.candidates.clear();
      return choice;
    }
  } else if (choice.candidates.size() == 1) {
    choice.kind = PortChoiceKind::kNamed;
    choice.chosen = choice.candidates[0];
    choice.candidates.clear();
    return choice;
  }
  // Reached with zero candidates or two or more, from either pass.
  choice.kind = choice.candidates.empty() ? PortChoiceKind::kNone : PortChoiceKind::kSeveral;
  return choice;
}

std::string DescribePort(const UsbSerialPort& port) {
  std::string details;
  // A negative id means unknown, so ids appear only when both are known. The masks keep each id to
  // at most four hex digits.
  if (port.vendorId >= 0 && port.productId >= 0) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "USB %04x:%04x", port.vendorId & 0xFFFF,
                  port.productId & 0xFFFF);
    details = ids;
  } else if (port.usb) {
    details = "USB";
  }
  // Texts are joined in this order, and empty ones are skipped without a separator.
  for (const std::string* text : {&port.manufacturer, &port.product, &port.serial}) {
    if (text->empty()) continue;
    if (!details.empty()) details += ", ";
    details += Printable(*text);
  }
  // With nothing known the line is the bare path, e.g. "/dev/ttyS0".
  return details.empty() ? port.path : port.path + " (" + details + ")";
}

PortSearch FindUsbAccessPoint(std::string& path, std::string& note, std::string& why) {
  // Cleared up front so no earlier note survives; path is written only on kFound.
  note.clear();
  std::vector<UsbSerialPort> ports;
  switch (ListUsbSerialPorts(ports, why)) {
    case UsbPortListing::kUnsupported: return PortSearch::kUnsupported;
    case UsbPortListing::kFailed: return PortSearch::kListingFailed;
    case UsbPortListing::kListed: break;
  }
  const PortChoice choice = ChooseAccessPointPort(ports);
  switch (choice.kind) {
    case PortChoiceKind::kNamed: path = ports[choice.chosen].path; return PortSearch::kFound;
    case PortChoiceKind::kOnlyCdcAcm:
      path = ports[choice.chosen].path;
      note = "No port names the access point; using the only USB serial port, " +
             DescribePort(ports[choice.chosen]) + "\n";
      return PortSearch::kFound;
    case PortChoiceKind::kSeveral: why = CandidatesText(ports, choice); return PortSearch::kSeveral;
    case PortChoiceKind::kNone: break;
  }
  return PortSearch::kNotFound;
}
