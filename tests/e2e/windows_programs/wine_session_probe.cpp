// A probe of the Wine test environment, independent of the product code: it
// lists the Ports-class devices through the setup API, opens a COM port the
// way the link does, and reports how Wine presents the standard handles.
//
//   wine_session_probe ports         one line per port: "<PortName>|<DeviceDesc>"
//   wine_session_probe reset N       open \\.\COMN, raise DTR, send FF 01 04 00,
//                               print the 4-byte reply in hex, drop DTR, close
//   wine_session_probe stdout        print the file type of standard output
//   wine_session_probe echo          copy standard input lines to standard output,
//                               then write "done" to standard error
//   wine_session_probe exit N        return N
//   wine_session_probe crash         write through a null pointer
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const GUID kPortsClass = {
    0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// The setup API procedures, loaded by name (the programs link no import library for it).
typedef void*(WINAPI* GetClassDevsFn)(const GUID*, const char*, HWND, DWORD);
typedef BOOL(WINAPI* EnumDeviceInfoFn)(void*, DWORD, void*);
typedef BOOL(WINAPI* GetRegistryPropertyFn)(void*, void*, DWORD, DWORD*, BYTE*, DWORD, DWORD*);
typedef HKEY(WINAPI* OpenDevRegKeyFn)(void*, void*, DWORD, DWORD, DWORD, REGSAM);
typedef BOOL(WINAPI* DestroyListFn)(void*);

struct DeviceInfo {
  DWORD cbSize;
  GUID classGuid;
  DWORD devInst;
  ULONG_PTR reserved;
};

int ListPorts() {
  HMODULE api = LoadLibraryA("SETUPAPI.DLL");
  if (!api) return 2;
  auto getClassDevs = (GetClassDevsFn)(void*)GetProcAddress(api, "SetupDiGetClassDevsA");
  auto enumDevice = (EnumDeviceInfoFn)(void*)GetProcAddress(api, "SetupDiEnumDeviceInfo");
  auto getProperty =
      (GetRegistryPropertyFn)(void*)GetProcAddress(api, "SetupDiGetDeviceRegistryPropertyA");
  auto openKey = (OpenDevRegKeyFn)(void*)GetProcAddress(api, "SetupDiOpenDevRegKey");
  auto destroy = (DestroyListFn)(void*)GetProcAddress(api, "SetupDiDestroyDeviceInfoList");
  if (!getClassDevs || !enumDevice || !getProperty || !openKey || !destroy) return 2;
  void* list = getClassDevs(&kPortsClass, nullptr, nullptr, 0x2 /* DIGCF_PRESENT */);
  if (list == INVALID_HANDLE_VALUE) return 2;
  DeviceInfo device;
  device.cbSize = sizeof device;
  for (DWORD i = 0; enumDevice(list, i, &device); ++i) {
    char description[256] = "";
    char portName[64] = "";
    getProperty(list, &device, 0 /* SPDRP_DEVICEDESC */, nullptr, (BYTE*)description,
                sizeof description - 1, nullptr);
    HKEY key = openKey(list, &device, 1 /* DICS_FLAG_GLOBAL */, 0, 1 /* DIREG_DEV */, KEY_READ);
    if (key != INVALID_HANDLE_VALUE) {
      DWORD size = sizeof portName - 1;
      RegQueryValueExA(key, "PortName", nullptr, nullptr, (BYTE*)portName, &size);
      RegCloseKey(key);
    }
    printf("%s|%s\n", portName, description);
  }
  destroy(list);
  FreeLibrary(api);
  return 0;
}

bool TransferAll(HANDLE port, bool write, BYTE* data, DWORD length) {
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD done = 0;
  BOOL ok = write ? WriteFile(port, data, length, &done, &overlapped)
                  : ReadFile(port, data, length, &done, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) {
    WaitForSingleObject(overlapped.hEvent, 2000);
    ok = GetOverlappedResult(port, &overlapped, &done, FALSE);
  }
  CloseHandle(overlapped.hEvent);
  return ok && done == length;
}

int ResetAccessPoint(int number) {
  char path[32];
  snprintf(path, sizeof path, "\\\\.\\COM%d", number);
  HANDLE port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    printf("open failed %lu\n", GetLastError());
    return 3;
  }
  DCB dcb = {};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  dcb.BaudRate = 115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fRtsControl = RTS_CONTROL_DISABLE;
  SetCommState(port, &dcb);
  COMMTIMEOUTS timeouts = {};
  timeouts.ReadTotalTimeoutConstant = 1000;
  timeouts.WriteTotalTimeoutConstant = 1000;
  SetCommTimeouts(port, &timeouts);
  BOOL raised = EscapeCommFunction(port, SETDTR);
  BYTE frame[4] = {0xFF, 0x01, 0x04, 0x00};
  BYTE reply[4] = {};
  bool ok =
      TransferAll(port, true, frame, sizeof frame) && TransferAll(port, false, reply, sizeof reply);
  BOOL dropped = EscapeCommFunction(port, CLRDTR);
  CloseHandle(port);
  if (!ok) {
    printf("no reply\n");
    return 4;
  }
  printf("reply %02x %02x %02x %02x dtr %d %d\n", reply[0], reply[1], reply[2], reply[3],
         raised ? 1 : 0, dropped ? 1 : 0);
  return 0;
}

int ShowStdoutType() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  printf("type %lu\n", out == INVALID_HANDLE_VALUE ? 99ul : GetFileType(out));
  return 0;
}

int Echo() {
  char line[256];
  while (fgets(line, sizeof line, stdin)) printf("%s", line);
  fprintf(stderr, "done\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = argc > 1 ? argv[1] : "";
  const int number = argc > 2 ? atoi(argv[2]) : 0;
  if (strcmp(command, "ports") == 0) return ListPorts();
  if (strcmp(command, "reset") == 0) return ResetAccessPoint(number);
  if (strcmp(command, "stdout") == 0) return ShowStdoutType();
  if (strcmp(command, "echo") == 0) return Echo();
  if (strcmp(command, "exit") == 0) return number;
  if (strcmp(command, "crash") == 0) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
    return 0;
  }
  fprintf(stderr, "usage: wine_session_probe ports|reset N|stdout|echo|exit N|crash\n");
  return 1;
}
