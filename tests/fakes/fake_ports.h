// A settable list of serial ports behind ListSerialPorts (platform/port_list.h).
// Call FakePortsReset() at the start of every test that looks for the port.
//
//   FakePortsReset();
//   FakePorts().ports = {{3, "Communications Port"},
//                        {5, "TI CC1111 Low-Power RF to USB CDC Serial Port"}};
//   uint8_t port = 0;
//   RUX_GetCOM(port);  // true, port 5
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/port_list.h"

struct FakePortsState {
  // {port number, device description} in enumeration order.
  std::vector<std::pair<uint32_t, std::string>> ports;
  bool fail = false;  // ListSerialPorts returns false (setup API not usable)
  int calls = 0;      // ListSerialPorts calls
  // What ListUsbSerialPorts answers: by default the Windows answer (no USB
  // descriptors, discovery by device description).
  UsbPortListing usbListing = UsbPortListing::kUnsupported;
  std::vector<UsbSerialPort> usbPorts;
  std::string usbListingWhy = "the system's reason";  // with kFailed
  int usbCalls = 0;
};

FakePortsState& FakePorts();
void FakePortsReset();

// The access point's device description.
constexpr const char* kFakeAccessPointDescription = "TI CC1111 Low-Power RF to USB CDC Serial Port";
