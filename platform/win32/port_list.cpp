// Win32 side of the port list: the serial ports of the "Ports" class that are
// present, through the setup API loaded by name at every call.
#include <windows.h>
#include <setupapi.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "platform/portable/port_name.h"

namespace {

typedef BOOL(WINAPI* ClassGuidsFromNameA)(PCSTR, LPGUID, DWORD, PDWORD);
typedef HDEVINFO(WINAPI* GetClassDevsA)(const GUID*, PCSTR, HWND, DWORD);
typedef BOOL(WINAPI* EnumDeviceInfo)(HDEVINFO, DWORD, PSP_DEVINFO_DATA);
typedef HKEY(WINAPI* OpenDevRegKey)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, DWORD, DWORD, REGSAM);
typedef BOOL(WINAPI* GetDeviceRegistryPropertyA)(HDEVINFO, PSP_DEVINFO_DATA, DWORD, PDWORD, PBYTE,
                                                 DWORD, PDWORD);
typedef BOOL(WINAPI* DestroyDeviceInfoList)(HDEVINFO);

struct SetupApi {
  ClassGuidsFromNameA classGuidsFromName;
  GetClassDevsA getClassDevs;
  EnumDeviceInfo enumDeviceInfo;
  OpenDevRegKey openDevRegKey;
  GetDeviceRegistryPropertyA getDeviceRegistryProperty;
  DestroyDeviceInfoList destroyDeviceInfoList;
};

constexpr DWORD kTextCapacity = 256;  // bytes read for the port name and the description

template <typename T>
T Procedure(HMODULE library, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// What the listing holds, released on every way out (device list, GUIDs, then
// the library) without losing the error code that explains a failure.
struct ListingResources {
  HMODULE library = nullptr;
  GUID* guids = nullptr;
  HDEVINFO devices = INVALID_HANDLE_VALUE;
  DestroyDeviceInfoList destroyDevices = nullptr;

  ListingResources() = default;
  ListingResources(const ListingResources&) = delete;
  ListingResources& operator=(const ListingResources&) = delete;
  ~ListingResources() {
    const DWORD error = GetLastError();
    if (devices != INVALID_HANDLE_VALUE && destroyDevices) destroyDevices(devices);
    std::free(guids);
    if (library) FreeLibrary(library);
    SetLastError(error);
  }
};

// Ends text read with an explicit length (the stored value need not carry its
// own terminator); `text` has room for kTextCapacity + 1 bytes.
void Terminate(char* text, DWORD length) {
  text[length < kTextCapacity ? length : kTextCapacity] = '\0';
}

bool ReadPortNumber(const SetupApi& api, HDEVINFO devices, SP_DEVINFO_DATA& device,
                    uint32_t& number) {
  HKEY key = api.openDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
  if (key == INVALID_HANDLE_VALUE || key == nullptr) return false;
  char name[kTextCapacity + 1];
  DWORD type = 0;
  DWORD length = kTextCapacity;
  LONG result =
      RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &length);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  Terminate(name, length);
  return ParseComPortName(name, number);
}

std::string ReadDescription(const SetupApi& api, HDEVINFO devices, SP_DEVINFO_DATA& device) {
  char text[kTextCapacity + 1];
  DWORD type = 0;
  DWORD length = 0;
  if (!api.getDeviceRegistryProperty(devices, &device, SPDRP_DEVICEDESC, &type,
                                     reinterpret_cast<BYTE*>(text), kTextCapacity, &length) ||
      type != REG_SZ) {
    return std::string();
  }
  Terminate(text, length);
  return std::string(text);
}

}  // namespace

bool ListSerialPorts(std::vector<uint32_t>& ports, std::vector<std::string>& sFriendlyNames) {
  ports.clear();
  sFriendlyNames.clear();
  ListingResources held;
  held.library = LoadLibraryA("SETUPAPI.DLL");
  if (!held.library) return false;
  HMODULE library = held.library;

  SetupApi api;
  api.classGuidsFromName = Procedure<ClassGuidsFromNameA>(library, "SetupDiClassGuidsFromNameA");
  api.getClassDevs = Procedure<GetClassDevsA>(library, "SetupDiGetClassDevsA");
  api.enumDeviceInfo = Procedure<EnumDeviceInfo>(library, "SetupDiEnumDeviceInfo");
  api.openDevRegKey = Procedure<OpenDevRegKey>(library, "SetupDiOpenDevRegKey");
  api.getDeviceRegistryProperty =
      Procedure<GetDeviceRegistryPropertyA>(library, "SetupDiGetDeviceRegistryPropertyA");
  api.destroyDeviceInfoList =
      Procedure<DestroyDeviceInfoList>(library, "SetupDiDestroyDeviceInfoList");
  if (!api.classGuidsFromName || !api.getClassDevs || !api.enumDeviceInfo || !api.openDevRegKey ||
      !api.getDeviceRegistryProperty || !api.destroyDeviceInfoList) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
  held.destroyDevices = api.destroyDeviceInfoList;

  DWORD guidCount = 0;
  api.classGuidsFromName("Ports", nullptr, 0, &guidCount);
  if (guidCount == 0) return false;
  if (guidCount > SIZE_MAX / sizeof(GUID)) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  held.guids = static_cast<GUID*>(std::malloc(guidCount * sizeof(GUID)));
  if (!held.guids) {
    SetLastError(ERROR_OUTOFMEMORY);
    return false;
  }
  if (!api.classGuidsFromName("Ports", held.guids, guidCount, &guidCount)) return false;
  held.devices = api.getClassDevs(&held.guids[0], nullptr, nullptr, DIGCF_PRESENT);
  if (held.devices == INVALID_HANDLE_VALUE) return false;

  // The record's size field must be the size of this build's SP_DEVINFO_DATA:
  // 28 bytes in a 32-bit program, 32 in a 64-bit one (a pointer-sized member).
  SP_DEVINFO_DATA device;
  for (DWORD index = 0;; ++index) {
    device.cbSize = sizeof(SP_DEVINFO_DATA);
    if (!api.enumDeviceInfo(held.devices, index, &device)) break;
    uint32_t number = 0;
    if (!ReadPortNumber(api, held.devices, device, number)) continue;
    ports.push_back(number);
    sFriendlyNames.push_back(ReadDescription(api, held.devices, device));
  }
  return true;
}

// Windows finds the access point by the device description of its port.
UsbPortListing ListUsbSerialPorts(std::vector<UsbSerialPort>& ports, std::string& why) {
  ports.clear();
  return UsbPortListing::kUnsupported;
}
