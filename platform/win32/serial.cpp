// Win32 side of the serial channel: the access point's port in overlapped
// mode, every write and read waited for with a bound of 20 ms per byte + 60 ms.
// A device that is gone (unplugged) fails the call that meets it and every
// later call on the slot at once, and the run is asked to stop.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/portable/port_name.h"
#include "platform/serial.h"
#include "platform/win32/serial_settings.h"
#include "platform/portable/stop.h"

namespace {

struct PortSlot {
  HANDLE port;  // null while closed
  OVERLAPPED writeRequest;
  OVERLAPPED readRequest;
  HANDLE writeEvent;
  HANDLE readEvent;
  bool gone;  // the device went away: every call fails until the next open
};

constexpr int32_t kSlotCount = 1;
PortSlot g_slots[kSlotCount];  // static storage: starts zeroed, every slot closed

constexpr DWORD kEventMask = EV_RXCHAR | EV_TXEMPTY | EV_BREAK | EV_ERR;  // 0xC5
constexpr DWORD kQueueSize = 2048;
constexpr DWORD kPurgeAll = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;  // 0x0F
constexpr DWORD kMsPerByte = 20;
constexpr DWORD kDriverConstantMs = 40;
// The wait outlasts the driver's own time-out, so the driver normally ends
// the request first and reports the short count.
constexpr DWORD kWaitExtraMs = 20;

PortSlot* SlotFor(int32_t slot) {
  return slot >= 0 && slot < kSlotCount ? &g_slots[slot] : nullptr;
}

void ReleaseEvents(PortSlot& s) {
  if (s.readEvent) CloseHandle(s.readEvent);
  if (s.writeEvent) CloseHandle(s.writeEvent);
  s.readEvent = nullptr;
  s.writeEvent = nullptr;
  std::memset(&s.readRequest, 0, sizeof s.readRequest);
  std::memset(&s.writeRequest, 0, sizeof s.writeRequest);
}

}  // namespace

void ComApplyLineSettings(DCB& dcb) {
  dcb.BaudRate = CBR_115200;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = 0;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fDsrSensitivity = 0;
  dcb.fTXContinueOnXoff = 1;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fErrorChar = 0;
  dcb.fNull = 0;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = 0;
  dcb.XonLim = 0;
  dcb.XoffLim = 0;
  dcb.XonChar = 0;
  dcb.XoffChar = 1;
  dcb.ErrorChar = 0;
  dcb.EofChar = 0;
  dcb.EvtChar = 0;
}

COMMTIMEOUTS ComTimeouts() {
  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = 0;
  timeouts.ReadTotalTimeoutMultiplier = kMsPerByte;
  timeouts.ReadTotalTimeoutConstant = kDriverConstantMs;
  timeouts.WriteTotalTimeoutMultiplier = kMsPerByte;
  timeouts.WriteTotalTimeoutConstant = kDriverConstantMs;
  return timeouts;
}

DWORD ComEventMask() { return kEventMask; }
DWORD ComQueueSize() { return kQueueSize; }

DWORD ComWaitBoundMs(int32_t count) {
  uint64_t bound = static_cast<uint64_t>(count) * kMsPerByte + kDriverConstantMs + kWaitExtraMs;
  return bound < INFINITE ? static_cast<DWORD>(bound) : INFINITE - 1;
}

namespace {

// The errors of a transfer on a device that went away: a USB serial device
// unplugged answers with one of the system's "device removed" errors; under
// Wine, a terminal whose other side closed fails a read with a broken pipe and
// a write with "not ready". A purge's abort (ERROR_OPERATION_ABORTED) is not one.
bool DeviceGoneError(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NOT_READY:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_ACCESS_DENIED: return true;
    default: return false;
  }
}

// Marks the device gone (once) and asks the run to stop.
void MarkGone(PortSlot& s) {
  if (s.gone) return;
  s.gone = true;
  RequestStop(StopCause::kDeviceGone);
}

// Starts one overlapped transfer and waits for it at most 20 * count + 60 ms.
// Returns the bytes transferred, or -1 when the request failed or is still
// pending (it then stays pending until the next purge).
int32_t Transfer(PortSlot& s, bool write, int32_t count, uint8_t* buffer) {
  OVERLAPPED& request = write ? s.writeRequest : s.readRequest;
  HANDLE event = write ? s.writeEvent : s.readEvent;
  DWORD done = 0;
  ResetEvent(event);
  BOOL ok = write ? WriteFile(s.port, buffer, static_cast<DWORD>(count), &done, &request)
                  : ReadFile(s.port, buffer, static_cast<DWORD>(count), &done, &request);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!ok && error == ERROR_IO_PENDING) {
    WaitForSingleObject(event, ComWaitBoundMs(count));
    done = 0;
    ok = GetOverlappedResult(s.port, &request, &done, FALSE);
    error = ok ? ERROR_SUCCESS : GetLastError();
    // Wine completes a timed-out transfer with ERROR_TIMEOUT where Windows
    // reports success with the short count; the bytes received are in place.
    if (!ok && error == ERROR_TIMEOUT) ok = TRUE;
  }
  if (!ok && DeviceGoneError(error)) MarkGone(s);
  if (!ok) return -1;
  return done > static_cast<DWORD>(count) ? count : static_cast<int32_t>(done);
}

}  // namespace

bool ComOpen(int32_t slot, const char* path) {
  PortSlot* s = SlotFor(slot);
  if (!s) return false;
  // Opening an open slot first closes it, whatever the path: no handle or
  // event is leaked, and a failed open always leaves the slot closed.
  if (s->port) ComClose(slot);
  if (!path) return false;
  HANDLE port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    s->port = nullptr;
    return false;
  }
  s->port = port;
  s->gone = false;
  s->readEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  s->writeEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::memset(&s->readRequest, 0, sizeof s->readRequest);
  std::memset(&s->writeRequest, 0, sizeof s->writeRequest);
  s->readRequest.hEvent = s->readEvent;
  s->writeRequest.hEvent = s->writeEvent;

  SetCommMask(port, ComEventMask());
  SetupComm(port, ComQueueSize(), ComQueueSize());
  PurgeComm(port, kPurgeAll);
  COMMTIMEOUTS timeouts = ComTimeouts();
  SetCommTimeouts(port, &timeouts);

  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  ComApplyLineSettings(dcb);
  if (!SetCommState(port, &dcb)) {
    CloseHandle(port);
    ReleaseEvents(*s);
    s->port = nullptr;
    return false;
  }
  return true;
}

void ComClose(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || !s->port) return;  // closing a closed slot does nothing
  s->gone = false;
  SetCommMask(s->port, 0);
  EscapeCommFunction(s->port, CLRDTR);
  PurgeComm(s->port, kPurgeAll);
  CloseHandle(s->port);
  ReleaseEvents(*s);
  s->port = nullptr;
}

bool ComPurge(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || !s->port) return false;
  // A gone device is still purged: that ends a request an expired wait left pending.
  return PurgeComm(s->port, kPurgeAll) != 0 && !s->gone;
}

bool ComPurgeInput(int32_t slot) {
  PortSlot* s = SlotFor(slot);
  if (!s || !s->port || s->gone) return false;
  // The receive queue alone: a write or read still pending is left alone.
  return PurgeComm(s->port, PURGE_RXCLEAR) != 0;
}

bool ComWrite(int32_t slot, int32_t count, const uint8_t* bytes) {
  PortSlot* s = SlotFor(slot);
  if (!s || !s->port || s->gone || count < 0 || (count > 0 && !bytes)) return false;
  return Transfer(*s, true, count, const_cast<uint8_t*>(bytes)) == count;
}

int32_t ComRead(int32_t slot, int32_t count, uint8_t* buffer) {
  PortSlot* s = SlotFor(slot);
  if (!s || !s->port || s->gone || count <= 0 || !buffer) return 0;
  int32_t done = Transfer(*s, false, count, buffer);
  return done < 0 ? 0 : done;
}

std::string SerialDevicePath(const std::string& name) {
  uint32_t number = 0;
  if (!ParseComPortName(name.c_str(), number)) return name;
  // Only the device namespace reaches ports above COM9.
  char path[32];
  std::snprintf(path, sizeof path, "\\\\.\\COM%u", static_cast<unsigned>(number));
  return path;
}

const char* ComOpenProblem(int32_t slot) {
  (void)slot;
  return nullptr;
}
