// POSIX side of the port list, on libserialport: every serial port present
// with the USB descriptors of the device behind it (the numbered list is in
// port_list.cpp, apart, so that liborv2link.so needs no libserialport).
#include <libserialport.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/port_list.h"

namespace {

// Device names the USB CDC ACM driver gives: Linux, and macOS's call-out device.
constexpr const char* kCdcAcmPrefixes[] = {"/dev/ttyACM", "/dev/cu.usbmodem"};

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

bool IsCdcAcmName(const std::string& path) {
  for (const char* prefix : kCdcAcmPrefixes) {
    if (path.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

UsbSerialPort Describe(const sp_port* port) {
  UsbSerialPort described;
  described.path = Text(sp_get_port_name(port));
  described.usb = sp_get_port_transport(port) == SP_TRANSPORT_USB;
  if (!described.usb) return described;
  int vendorId = -1;
  int productId = -1;
  if (sp_get_port_usb_vid_pid(port, &vendorId, &productId) == SP_OK) {
    described.vendorId = vendorId;
    described.productId = productId;
  }
  described.manufacturer = Text(sp_get_port_usb_manufacturer(port));
  described.product = Text(sp_get_port_usb_product(port));
  described.serial = Text(sp_get_port_usb_serial(port));
  described.cdcAcm = IsCdcAcmName(described.path);
  return described;
}

// Why sp_list_ports failed, in words: the system's message where it gave one.
std::string ListingProblem(sp_return result) {
  switch (result) {
    case SP_ERR_MEM: return "out of memory";
    case SP_ERR_SUPP: return "not supported on this system";
    case SP_ERR_FAIL: {
      char* message = sp_last_error_message();
      const std::string text = message && *message ? message : "the system gave no reason";
      sp_free_error_message(message);
      return text;
    }
    default: return "libserialport error " + std::to_string(static_cast<int>(result));
  }
}

}  // namespace

UsbPortListing ListUsbSerialPorts(std::vector<UsbSerialPort>& ports, std::string& why) {
  ports.clear();
  sp_port** list = nullptr;
  const sp_return listed = sp_list_ports(&list);
  if (listed != SP_OK) {
    why = ListingProblem(listed);
    return UsbPortListing::kFailed;
  }
  for (sp_port** port = list; *port; ++port) ports.push_back(Describe(*port));
  sp_free_port_list(list);
  return UsbPortListing::kListed;
}
