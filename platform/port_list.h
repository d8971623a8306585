// The serial ports present on this machine: the seam discovery reads from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The present serial ports, in the setup API's order, each with its device
// description (empty when it could not be read). platform/win32/port_list.cpp
// implements it; the POSIX side, whose ports carry no such numbers, lists
// none; unit tests link a scripted list (tests/fakes/fake_ports.h).
bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames);

// A serial port as the system describes a USB device behind it. Numbers not
// known are -1, texts not known empty.
struct UsbSerialPort {
  std::string path;     // the device to open, e.g. "/dev/ttyACM0"
  bool usb = false;     // the port belongs to a USB device
  bool cdcAcm = false;  // a USB CDC ACM (modem class) port
  int vendorId = -1;
  int productId = -1;
  std::string manufacturer;
  std::string product;
  std::string serial;
};

enum class UsbPortListing {
  kListed,       // `ports` holds the serial ports present
  kFailed,       // the system could not list its ports: `why` says why
  kUnsupported,  // this system does not describe its ports so (Windows: the
                 // access point is found by its device description instead)
};

// The serial ports present with their USB descriptors.
// platform/posix/usb_port_list.cpp implements it with libserialport; the Win32
// side answers kUnsupported.
UsbPortListing ListUsbSerialPorts(std::vector<UsbSerialPort>& ports, std::string& why);
