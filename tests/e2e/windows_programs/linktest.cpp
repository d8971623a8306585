// Drives the access point operations one after another, for the end-to-end
// tests under Wine: the tests check the bytes the simulator logs and the
// lines printed here.
//
//   linktest PORT STEP [STEP ...]
//
// PORT is the path RUX_OpenCOM gets ("\\.\COM5"), or "auto" for the path of
// the port RUX_GetCOM finds. Each STEP prints one line:
//
//   <step> ok=<0|1> last=<status> [out=<value>] ms=<elapsed>
//
// where last is the status of the last access point operation and out the
// operation's output after the call ("-" when untouched). Steps:
//
//   open open-null close reset getstatus getcom spl-start spl-stop spl-getdata
//   zel-start zel-stop zel-setid:HEX zel-getid zel-heartrate:N
//   wbsl-start wbsl-stop wbsl-getstatus wbsl-packetstatus
//   wbsl-send:N          N bytes 0, 1, 2, ... (wrapping at 256)
//   sync-start sync-send:HEX sync-bufstatus sync-read
//   sync-exchange:HEX:RETRIES:TAG
//   raw:HEX:N            the serial channel alone: write the bytes, read N,
//                        purge; out=<count read>:<bytes read in hex>
//   sleep:MS
//   stop-cause           out=<the stop request's cause: 0 none, 1 signal,
//                        2 device gone>
//
// HEX packets are up to 19 bytes written as hex digits, zero-filled. The exit
// status is 0 when every step could be run, 2 for a step not understood.
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/ap_commands.h"
#include "link/rux.h"
#include "link/sync.h"
#include "platform/serial.h"
#include "platform/portable/startup.h"
#include "platform/portable/stop.h"

namespace {

constexpr uint16_t kUntouched16 = 0xBEEF;
constexpr uint32_t kUntouched32 = 0xDEADBEEF;
constexpr uint8_t kUntouchedByte = 0xEE;

char g_portPath[64];
LARGE_INTEGER g_frequency;

double NowMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(g_frequency.QuadPart);
}

bool ParseHexPacket(const char* text, uint8_t* packet) {
  std::memset(packet, 0, kSyncPacketSize);
  size_t length = std::strlen(text);
  if (length % 2 != 0 || length / 2 > static_cast<size_t>(kSyncPacketSize)) return false;
  for (size_t i = 0; i < length / 2; ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], 0};
    char* end = nullptr;
    unsigned long value = std::strtoul(pair, &end, 16);
    if (*end != '\0') return false;
    packet[i] = static_cast<uint8_t>(value);
  }
  return true;
}

std::string PacketText(const uint8_t* packet) {
  bool untouched = true;
  for (int i = 0; i < kSyncPacketSize; ++i) untouched = untouched && packet[i] == kUntouchedByte;
  if (untouched) return "-";
  std::string text;
  char part[4];
  for (int i = 0; i < kSyncPacketSize; ++i) {
    std::snprintf(part, sizeof part, "%02x", packet[i]);
    text += part;
  }
  return text;
}

std::string Number(uint64_t value, uint64_t untouched) {
  if (value == untouched) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64, value);
  return text;
}

// Runs one step; false when the step is not understood.
bool RunStep(const std::string& step) {
  std::string name = step;
  std::string arg;
  size_t colon = step.find(':');
  if (colon != std::string::npos) {
    name = step.substr(0, colon);
    arg = step.substr(colon + 1);
  }
  bool ok = false;
  std::string out;
  bool hasOut = false;
  double start = NowMs();

  if (name == "open") {
    ok = RUX_OpenCOM(g_portPath, 115200, 30, false, false);
  } else if (name == "open-null") {
    ok = RUX_OpenCOM(nullptr, 115200, 30, false, false);
  } else if (name == "close") {
    RUX_CloseCOM();
    ok = true;
  } else if (name == "reset") {
    ok = RUX_Reset();
  } else if (name == "getstatus") {
    uint16_t v = kUntouched16;
    ok = RUX_GetStatus(v);
    out = Number(v, kUntouched16), hasOut = true;
  } else if (name == "getcom") {
    uint8_t port = 0;
    bool found = RUX_GetCOM(port);
    ok = found;
    out = found ? std::to_string(port) : "-", hasOut = true;
  } else if (name == "spl-start") {
    ok = RUX_SPL_Start();
  } else if (name == "spl-stop") {
    ok = RUX_SPL_Stop();
  } else if (name == "spl-getdata") {
    uint32_t v = kUntouched32;
    ok = RUX_SPL_GetData(v);
    out = Number(v, kUntouched32), hasOut = true;
  } else if (name == "zel-start") {
    ok = RUX_ZEL_Start();
  } else if (name == "zel-stop") {
    ok = RUX_ZEL_Stop();
  } else if (name == "zel-setid") {
    ok = RUX_ZEL_SetID(static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 16)));
  } else if (name == "zel-getid") {
    uint32_t v = kUntouched32;
    ok = RUX_ZEL_GetID(v);
    out = Number(v, kUntouched32), hasOut = true;
  } else if (name == "zel-heartrate") {
    ok = RUX_ZEL_SetHeartrate(static_cast<uint16_t>(std::strtoul(arg.c_str(), nullptr, 10)));
  } else if (name == "wbsl-start") {
    ok = RUX_WBSL_Start();
  } else if (name == "wbsl-stop") {
    ok = RUX_WBSL_Stop();
  } else if (name == "wbsl-getstatus") {
    uint32_t v = kUntouched32;
    ok = RUX_WBSL_GetStatus(v);
    out = Number(v, kUntouched32), hasOut = true;
  } else if (name == "wbsl-packetstatus") {
    uint32_t v = kUntouched32;
    ok = RUX_WBSL_GetPacketStatus(v);
    out = Number(v, kUntouched32), hasOut = true;
  } else if (name == "wbsl-send") {
    long length = std::strtol(arg.c_str(), nullptr, 10);
    if (length > 100000) return false;
    static uint8_t data[100000];
    for (long i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i);
    uint32_t sent = kUntouched32;
    ok = RUX_WBSL_Send_Data(data, static_cast<int32_t>(length), sent);
    out = Number(sent, kUntouched32), hasOut = true;
  } else if (name == "sync-start") {
    ok = RUX_SYNC_Start();
  } else if (name == "sync-send") {
    uint8_t packet[kSyncPacketSize];
    if (!ParseHexPacket(arg.c_str(), packet)) return false;
    ok = RUX_SYNC_SendPacket(packet);
  } else if (name == "sync-bufstatus") {
    uint16_t v = kUntouched16;
    ok = RUX_SYNC_GetBufferStatus(v);
    out = Number(v, kUntouched16), hasOut = true;
  } else if (name == "sync-read") {
    uint8_t packet[kSyncPacketSize];
    std::memset(packet, kUntouchedByte, sizeof packet);
    ok = RUX_SYNC_ReadBuffer(packet);
    out = PacketText(packet), hasOut = true;
  } else if (name == "sync-exchange") {
    // HEX:RETRIES:TAG
    size_t second = arg.find(':');
    size_t third = second == std::string::npos ? second : arg.find(':', second + 1);
    if (third == std::string::npos) return false;
    uint8_t request[kSyncPacketSize];
    if (!ParseHexPacket(arg.substr(0, second).c_str(), request)) return false;
    int32_t retries = static_cast<int32_t>(
        std::strtol(arg.substr(second + 1, third - second - 1).c_str(), nullptr, 10));
    uint8_t tag = static_cast<uint8_t>(std::strtoul(arg.substr(third + 1).c_str(), nullptr, 10));
    uint8_t reply[kSyncPacketSize];
    std::memset(reply, kUntouchedByte, sizeof reply);
    uint16_t bufferStatus = kUntouched16;
    ok = SyncExchange(bufferStatus, request, reply, retries, tag);
    out = Number(bufferStatus, kUntouched16) + "," + PacketText(reply), hasOut = true;
  } else if (name == "raw") {
    size_t second = arg.find(':');
    if (second == std::string::npos) return false;
    std::string hex = arg.substr(0, second);
    long count = std::strtol(arg.substr(second + 1).c_str(), nullptr, 10);
    static uint8_t frame[64];
    static uint8_t buffer[64];
    if (hex.size() % 2 != 0 || hex.size() / 2 > sizeof frame || count < 0 ||
        count > static_cast<long>(sizeof buffer)) {
      return false;
    }
    for (size_t i = 0; i < hex.size() / 2; ++i) {
      frame[i] = static_cast<uint8_t>(std::strtoul(hex.substr(2 * i, 2).c_str(), nullptr, 16));
    }
    ok = ComWrite(0, static_cast<int32_t>(hex.size() / 2), frame);
    int32_t got = ComRead(0, static_cast<int32_t>(count), buffer);
    ComPurge(0);
    out = std::to_string(got) + ":";
    char part[4];
    for (int32_t i = 0; i < got; ++i) {
      std::snprintf(part, sizeof part, "%02x", buffer[i]);
      out += part;
    }
    hasOut = true;
  } else if (name == "sleep") {
    Sleep(static_cast<DWORD>(std::strtoul(arg.c_str(), nullptr, 10)));
    ok = true;
  } else if (name == "stop-cause") {
    out = std::to_string(static_cast<int>(StopRequestCause()));
    ok = hasOut = true;
  } else {
    return false;
  }

  double elapsed = NowMs() - start;
  std::printf("%s ok=%d last=%u", step.c_str(), ok ? 1 : 0, static_cast<unsigned>(ApLastStatus));
  if (hasOut) std::printf(" out=%s", out.c_str());
  std::printf(" ms=%.2f\n", elapsed);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: linktest PORT STEP [STEP ...]\n");
    return 2;
  }
  InitProcess();
  QueryPerformanceFrequency(&g_frequency);
  if (std::strcmp(argv[1], "auto") == 0) {
    uint8_t port = 0;
    if (!RUX_GetCOM(port)) {
      std::printf("getcom ok=0\n");
      return 1;
    }
    std::snprintf(g_portPath, sizeof g_portPath, "\\\\.\\COM%d", port);
  } else {
    std::snprintf(g_portPath, sizeof g_portPath, "%s", argv[1]);
  }
  for (int i = 2; i < argc; ++i) {
    if (!RunStep(argv[i])) {
      std::fprintf(stderr, "step not understood: %s\n", argv[i]);
      return 2;
    }
  }
  return 0;
}
