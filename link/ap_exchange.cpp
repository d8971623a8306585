// The single-command exchange shared by every access point operation.
#include <cstring>

#include "link/ap_commands.h"
#include "platform/os.h"
#include "platform/portable/stop.h"
#include "platform/serial.h"

namespace {
constexpr int kFrameHeader = 3;
constexpr uint8_t kFrameStart = 0xFF;
constexpr uint32_t kReadMsPerByte = 20;
constexpr uint32_t kReadConstantMs = 40;

// A reply of the awaited length that starts a frame and names that length.
// Anything else is a reply out of step (the end of an earlier reply, or a
// reply to another command) or garbage.
bool ReplyFits(int32_t bytesRead, uint16_t replyDataLength) {
  const int32_t length = kFrameHeader + replyDataLength;
  return bytesRead == length && g_apReplyBuffer[0] == kFrameStart && g_apReplyBuffer[2] == length;
}
}  // namespace

bool ApPortOpen = false;
uint8_t ApLastStatus = kApStatusOk;
uint8_t g_apSendBuffer[kApFrameCapacity];
uint8_t g_apReplyBuffer[kApFrameCapacity];

bool ApBuildFrame(uint8_t code, int32_t payloadLength, const uint8_t* payload) {
  if (payloadLength < 0 || payloadLength > kApMaxPayload) return false;
  if (payloadLength > 0 && !payload) return false;
  g_apSendBuffer[0] = 0xFF;
  g_apSendBuffer[1] = code;
  g_apSendBuffer[2] = static_cast<uint8_t>(payloadLength + kFrameHeader);
  if (payloadLength > 0) std::memcpy(g_apSendBuffer + kFrameHeader, payload, payloadLength);
  // Any byte the access point does not send reads as 0.
  std::memset(g_apReplyBuffer, 0, sizeof g_apReplyBuffer);
  return true;
}

int32_t ApTransact(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs) {
  // The buffers hold one full frame; never write or read past them.
  if (payloadLength > kApMaxPayload) payloadLength = kApMaxPayload;
  if (replyDataLength > kApMaxPayload) replyDataLength = kApMaxPayload;
  // Whatever waits now answered an earlier command: the reply read below must
  // be this command's own.
  ComPurgeInput(kApPortSlot);
  ComWrite(kApPortSlot, kFrameHeader + payloadLength, g_apSendBuffer);
  if (pauseMs != 0) OsSleep(pauseMs);
  const int32_t replyLength = kFrameHeader + replyDataLength;
  int32_t bytesRead = ComRead(kApPortSlot, replyLength, g_apReplyBuffer);
  // A reply that came short or out of step may still be on its way, or be
  // followed by the rest of one: the port is given as long again as the read
  // waited for the stragglers to arrive, so the purge below discards them
  // instead of the next command taking them for its reply. Not on a closed
  // port or a device that is gone: nothing more comes from either. The pause
  // is not cut short by a stop, since the stop's own clean-up needs it most.
  if (!ReplyFits(bytesRead, replyDataLength) && ApPortOpen &&
      StopRequestCause() != StopCause::kDeviceGone) {
    OsPause(kReadMsPerByte * static_cast<uint32_t>(replyLength) + kReadConstantMs);
  }
  // Discards a late reply and cancels a write or read still pending.
  ComPurge(kApPortSlot);
  return bytesRead;
}

bool ApExchange(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs) {
  int32_t bytesRead = ApTransact(payloadLength, replyDataLength, pauseMs);
  // A short reply fails even when its status byte arrived: its data would be
  // the zeros of the cleared buffer, not the access point's. A reply that does
  // not start with FF or names another length counts as missing, and its bytes
  // are cleared so that no reader takes them for data (a stray 1 in byte 3
  // would read as "a reply is waiting").
  if (bytesRead == kFrameHeader + replyDataLength && !ReplyFits(bytesRead, replyDataLength)) {
    std::memset(g_apReplyBuffer, 0, sizeof g_apReplyBuffer);
  }
  ApLastStatus = ReplyFits(bytesRead, replyDataLength) ? g_apReplyBuffer[1] : 0;
  return ApLastStatus == kApStatusOk;
}

uint32_t ApReplyWord() {
  return static_cast<uint32_t>(g_apReplyBuffer[3]) |
         static_cast<uint32_t>(g_apReplyBuffer[4]) << 8 |
         static_cast<uint32_t>(g_apReplyBuffer[5]) << 16 |
         static_cast<uint32_t>(g_apReplyBuffer[6]) << 24;
}
