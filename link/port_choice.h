// Choosing the access point's serial device on a system that describes its
// ports by their USB descriptors (Linux, macOS), and resolving the device a
// run opens: the one the user named, else the one discovery chose.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/port_list.h"

enum class PortChoiceKind {
  kNamed,       // one port names the radio chip or the access point
  kOnlyCdcAcm,  // none names itself, and it is the only USB CDC ACM port
  kSeveral,     // more than one candidate: none is opened
  kNone,        // no candidate
};

struct PortChoice {
  PortChoiceKind kind = PortChoiceKind::kNone;
  std::size_t chosen = 0;               // index into the list (kNamed, kOnlyCdcAcm)
  std::vector<std::size_t> candidates;  // the ports left in doubt (kSeveral)
};

// True when the port's USB manufacturer or product names the CC1111 radio chip
// or the access point (letter case aside).
bool PortNamesAccessPoint(const UsbSerialPort& port);

// A port that names the access point wins when it is the only one; when none
// does, the only USB CDC ACM port is taken; anything else is left to the user.
PortChoice ChooseAccessPointPort(const std::vector<UsbSerialPort>& ports);

// One line describing a port for the user: its path, then the USB ids and
// texts that are known, e.g. "/dev/ttyACM0 (USB 0451:16a6, Maker, Product)";
// a control character in a text is shown as '?'.
std::string DescribePort(const UsbSerialPort& port);

enum class PortSearch { kFound, kNotFound, kSeveral, kUnsupported, kListingFailed };

// Discovery by USB descriptors; prints nothing, the caller says what it
// found. kFound with `path` set, and `note` set when the choice was the only
// USB CDC ACM port rather than one that names itself (a line that says so),
// else empty. kSeveral with `why` listing the candidates and asking the user
// to name one with port=; kListingFailed with the system's reason in `why`;
// kUnsupported when the system does not describe its ports by USB
// descriptors; kNotFound when no port could be the access point. Each text
// is whole lines, "\n" at the end.
PortSearch FindUsbAccessPoint(std::string& path, std::string& note, std::string& why);
