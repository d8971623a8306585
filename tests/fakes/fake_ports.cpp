/*
 * Answers the port-listing seam from FakePortsState and counts each call. The outputs are cleared
 * first, so a failing or unsupported listing hands back empty lists.
 */
#include "fakes/fake_ports.h"

#include "platform/port_list.h"

namespace {
FakePortsState g_ports;
}

FakePortsState& FakePorts() { return g_ports; }

void FakePortsReset() { g_ports = FakePortsState(); }

bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames) {
  ++g_ports.calls;
  ports.clear();
  sFriendlyNames.clear();
  if (g_ports.fail) return false;
  for (const auto& entry : g_ports.ports) {
    ports.push_back(entry.first);
    sFriendlyNames.push_back(entry.second);
  }
  return true;
}

UsbPortListing ListUsbSerialPorts(std::vector<UsbSerialPort>& ports, std::string& why) {
  ++g_ports.usbCalls;
  ports.clear();
  // why changes only on kFailed, and ports fill only on kListed.
  if (g_ports.usbListing == UsbPortListing::kFailed) why = g_ports.usbListingWhy;
  if (g_ports.usbListing == UsbPortListing::kListed) ports = g_ports.usbPorts;
  return g_ports.usbListing;
}
