// Prints what the Win32 serial channel applies to the access point's port at
// every open, one "name=value" line each, for tests/e2e/wine/test_link.py: the
// line settings applied to a device control block whose every byte was 0xA5
// before (so members left as read show 0xA5 patterns), the time-outs, the
// event mask, the queue sizes and the waits for a few transfer sizes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/win32/serial_settings.h"

int main() {
  DCB dcb;
  std::memset(&dcb, 0xA5, sizeof dcb);
  ComApplyLineSettings(dcb);
  std::printf("DCBlength=%lu\n", static_cast<unsigned long>(dcb.DCBlength));
  std::printf("BaudRate=%lu\n", static_cast<unsigned long>(dcb.BaudRate));
  std::printf("fBinary=%u\n", dcb.fBinary);
  std::printf("fParity=%u\n", dcb.fParity);
  std::printf("fOutxCtsFlow=%u\n", dcb.fOutxCtsFlow);
  std::printf("fOutxDsrFlow=%u\n", dcb.fOutxDsrFlow);
  std::printf("fDtrControl=%u\n", dcb.fDtrControl);
  std::printf("fDsrSensitivity=%u\n", dcb.fDsrSensitivity);
  std::printf("fTXContinueOnXoff=%u\n", dcb.fTXContinueOnXoff);
  std::printf("fOutX=%u\n", dcb.fOutX);
  std::printf("fInX=%u\n", dcb.fInX);
  std::printf("fErrorChar=%u\n", dcb.fErrorChar);
  std::printf("fNull=%u\n", dcb.fNull);
  std::printf("fRtsControl=%u\n", dcb.fRtsControl);
  std::printf("fAbortOnError=%u\n", dcb.fAbortOnError);
  std::printf("fDummy2=%u\n", dcb.fDummy2);
  std::printf("wReserved=%u\n", dcb.wReserved);
  std::printf("XonLim=%u\n", dcb.XonLim);
  std::printf("XoffLim=%u\n", dcb.XoffLim);
  std::printf("ByteSize=%u\n", dcb.ByteSize);
  std::printf("Parity=%u\n", dcb.Parity);
  std::printf("StopBits=%u\n", dcb.StopBits);
  std::printf("XonChar=%d\n", dcb.XonChar);
  std::printf("XoffChar=%d\n", dcb.XoffChar);
  std::printf("ErrorChar=%d\n", dcb.ErrorChar);
  std::printf("EofChar=%d\n", dcb.EofChar);
  std::printf("EvtChar=%d\n", dcb.EvtChar);
  std::printf("wReserved1=%u\n", dcb.wReserved1);

  const COMMTIMEOUTS t = ComTimeouts();
  std::printf("ReadIntervalTimeout=%lu\n", static_cast<unsigned long>(t.ReadIntervalTimeout));
  std::printf("ReadTotalTimeoutMultiplier=%lu\n",
              static_cast<unsigned long>(t.ReadTotalTimeoutMultiplier));
  std::printf("ReadTotalTimeoutConstant=%lu\n",
              static_cast<unsigned long>(t.ReadTotalTimeoutConstant));
  std::printf("WriteTotalTimeoutMultiplier=%lu\n",
              static_cast<unsigned long>(t.WriteTotalTimeoutMultiplier));
  std::printf("WriteTotalTimeoutConstant=%lu\n",
              static_cast<unsigned long>(t.WriteTotalTimeoutConstant));
  std::printf("EventMask=0x%lX\n", static_cast<unsigned long>(ComEventMask()));
  std::printf("QueueSize=%lu\n", static_cast<unsigned long>(ComQueueSize()));
  for (int32_t count : {3, 22, 31}) {
    std::printf("WaitBound%d=%lu\n", static_cast<int>(count),
                static_cast<unsigned long>(ComWaitBoundMs(count)));
  }
  return 0;
}
