// The access point operations of the ZEL, SPL and WBSL families, opening,
// closing, reset and status.
#include "link/ap_commands.h"
#include "link/rux.h"
#include "platform/os.h"
#include "platform/serial.h"

namespace {

// What an operation does when it finds the port closed.
enum class Guard {
  None,        // no test: the exchange fails on the closed port, status 0
  SetsFive,    // status 5, false
  KeepStatus,  // false, status unchanged
};

struct Command {
  uint8_t code;
  Guard guard;
  uint8_t replyDataLength;
  uint8_t pauseMs;
  bool purgeFirst;
};

// Columns: code, guard on a closed port, reply data bytes, pause (ms), purge first.
constexpr Command kGetStatus = {0x00, Guard::KeepStatus, 1, 1, true};
constexpr Command kReset = {0x01, Guard::None, 1, 1, false};
constexpr Command kZelStart = {0x02, Guard::None, 0, 1, false};
constexpr Command kZelSetId = {0x03, Guard::SetsFive, 4, 1, false};
constexpr Command kZelGetId = {0x04, Guard::SetsFive, 4, 1, false};
constexpr Command kZelSetHeartrate = {0x05, Guard::KeepStatus, 1, 1, false};
constexpr Command kZelStop = {0x06, Guard::None, 0, 1, false};
constexpr Command kSplStart = {0x07, Guard::None, 0, 1, false};
constexpr Command kSplGetData = {0x08, Guard::SetsFive, 4, 1, true};
constexpr Command kSplStop = {0x09, Guard::None, 0, 1, false};
constexpr Command kWbslStart = {0x40, Guard::None, 0, 1, false};
constexpr Command kWbslGetStatus = {0x41, Guard::SetsFive, 1, 1, true};
constexpr Command kWbslStop = {0x46, Guard::None, 0, 1, false};
constexpr uint8_t kWbslSendData = 0x47;
constexpr uint16_t kWbslFramePauseMs = 2;
constexpr uint32_t kWbslBetweenFramesMs = 5;
constexpr Command kWbslGetPacketStatus = {0x48, Guard::SetsFive, 1, 1, true};

bool PassesGuard(Guard guard) {
  if (guard == Guard::None || ApPortOpen) return true;
  if (guard == Guard::SetsFive) ApLastStatus = kApStatusPortClosed;
  return false;
}

// Guard, frame, optional purge, exchange; true on a whole reply with status 6.
bool Run(const Command& command, int32_t payloadLength = 0, const uint8_t* payload = nullptr) {
  if (!PassesGuard(command.guard)) return false;
  ApBuildFrame(command.code, payloadLength, payload);
  if (command.purgeFirst) ComPurge(kApPortSlot);
  return ApExchange(static_cast<uint16_t>(payloadLength), command.replyDataLength, command.pauseMs);
}

bool RunWithZeroByte(const Command& command) {
  const uint8_t zero = 0;
  return Run(command, 1, &zero);
}

bool RunWithZeroWord(const Command& command) {
  const uint8_t zeros[4] = {0, 0, 0, 0};
  return Run(command, 4, zeros);
}

}  // namespace

RUX_API bool RUX_OpenCOM(const char* port, uint32_t baudRate, uint16_t unused, bool unusedA,
                         bool unusedB) {
  // The line always runs at 115200 baud; the other arguments have no effect.
  ApPortOpen = ComOpen(kApPortSlot, port);
  ApLastStatus = ApPortOpen ? kApStatusOk : kApStatusPortClosed;
  return ApPortOpen;
}

const char* ApOpenProblem() { return ComOpenProblem(kApPortSlot); }

RUX_API void RUX_CloseCOM() {
  ComClose(kApPortSlot);
  ApPortOpen = false;
  ApLastStatus = kApStatusOk;
}

RUX_API bool RUX_GetStatus(uint16_t& status) {
  if (!ApPortOpen) {
    status = kApStatusNotOpenOutput;
    return false;
  }
  if (!RunWithZeroByte(kGetStatus)) return false;
  status = g_apReplyBuffer[3];
  return true;
}

RUX_API bool RUX_Reset() { return RunWithZeroByte(kReset); }

RUX_API bool RUX_ZEL_Start() { return Run(kZelStart); }
RUX_API bool RUX_ZEL_Stop() { return Run(kZelStop); }

RUX_API bool RUX_ZEL_SetID(uint32_t id) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                            static_cast<uint8_t>(id >> 16), static_cast<uint8_t>(id >> 24)};
  return Run(kZelSetId, 4, bytes);
}

RUX_API bool RUX_ZEL_GetID(uint32_t& id) {
  if (!RunWithZeroWord(kZelGetId)) return false;
  id = ApReplyWord();
  return true;
}

RUX_API bool RUX_ZEL_SetHeartrate(uint16_t heartRate) {
  const uint8_t low = static_cast<uint8_t>(heartRate);
  return Run(kZelSetHeartrate, 1, &low);
}

RUX_API bool RUX_SPL_Start() { return Run(kSplStart); }
RUX_API bool RUX_SPL_Stop() { return Run(kSplStop); }

RUX_API bool RUX_SPL_GetData(uint32_t& data) {
  if (!RunWithZeroWord(kSplGetData)) return false;
  data = ApReplyWord();
  return true;
}

RUX_API bool RUX_WBSL_Start() { return Run(kWbslStart); }
RUX_API bool RUX_WBSL_Stop() { return Run(kWbslStop); }

RUX_API bool RUX_WBSL_GetStatus(uint32_t& status) {
  if (!RunWithZeroByte(kWbslGetStatus)) return false;
  status = g_apReplyBuffer[3];
  return true;
}

RUX_API bool RUX_WBSL_GetPacketStatus(uint32_t& packetStatus) {
  if (!RunWithZeroByte(kWbslGetPacketStatus)) return false;
  packetStatus = g_apReplyBuffer[3];
  return true;
}

RUX_API bool RUX_WBSL_Send_Data(const uint8_t* data, int32_t length, uint32_t& sentLength) {
  if (!ApPortOpen) return false;
  // A negative length (or no data to take bytes from) is refused before
  // anything is sent.
  if (length < 0 || (length > 0 && !data)) return false;
  int32_t offset = 0;
  int32_t remaining = length;
  while (remaining > kApMaxPayload) {
    ApBuildFrame(kWbslSendData, kApMaxPayload, data + offset);
    if (!ApExchange(kApMaxPayload, 0, kWbslFramePauseMs)) return false;
    remaining -= kApMaxPayload;
    offset += kApMaxPayload;
    OsSleep(kWbslBetweenFramesMs);
  }
  ApBuildFrame(kWbslSendData, remaining, remaining > 0 ? data + offset : nullptr);
  if (!ApExchange(static_cast<uint16_t>(remaining), 0, kWbslFramePauseMs)) return false;
  // Outside callers rely on this being the last frame's size, not the total.
  sentLength = static_cast<uint32_t>(remaining);
  return true;
}
