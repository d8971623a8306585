// The single-command exchange shared by every access point operation.
#include <cstring>

#include "link/ap_commands.h"
#include "platform/os.h"
#include "platform/serial.h"

namespace {
constexpr int32_t kSlot = 0;
constexpr int kFrameHeader = 3;
}  // namespace

bool ApPortOpen = false;
uint8_t ApLastStatus = kApStatusOk;
uint8_t ApSendBuffer[kApFrameCapacity];
uint8_t ApReplyBuffer[kApFrameCapacity];

bool ApBuildFrame(uint8_t code, int32_t payloadLength, const uint8_t* payload) {
  if (payloadLength < 0 || payloadLength > kApMaxPayload) return false;
  if (payloadLength > 0 && !payload) return false;
  ApSendBuffer[0] = 0xFF;
  ApSendBuffer[1] = code;
  ApSendBuffer[2] = static_cast<uint8_t>(payloadLength + kFrameHeader);
  if (payloadLength > 0) std::memcpy(ApSendBuffer + kFrameHeader, payload, payloadLength);
  // Any byte the access point does not send reads as 0.
  std::memset(ApReplyBuffer, 0, sizeof ApReplyBuffer);
  return true;
}

int32_t ApTransact(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs) {
  // The buffers hold one full frame; never write or read past them.
  if (payloadLength > kApMaxPayload) payloadLength = kApMaxPayload;
  if (replyDataLength > kApMaxPayload) replyDataLength = kApMaxPayload;
  ComWrite(kSlot, kFrameHeader + payloadLength, ApSendBuffer);
  if (pauseMs != 0) OsSleep(pauseMs);
  int32_t bytesRead = ComRead(kSlot, kFrameHeader + replyDataLength, ApReplyBuffer);
  // Discards a late reply and cancels a write or read still pending.
  ComPurge(kSlot);
  return bytesRead;
}

bool ApExchange(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs) {
  int32_t bytesRead = ApTransact(payloadLength, replyDataLength, pauseMs);
  // A short reply fails even when its status byte arrived: its data would be
  // the zeros of the cleared buffer, not the access point's.
  bool complete = bytesRead == kFrameHeader + replyDataLength;
  ApLastStatus = complete ? ApReplyBuffer[1] : 0;
  return ApLastStatus == kApStatusOk;
}

uint32_t ApReplyWord() {
  return static_cast<uint32_t>(ApReplyBuffer[3]) | static_cast<uint32_t>(ApReplyBuffer[4]) << 8 |
         static_cast<uint32_t>(ApReplyBuffer[5]) << 16 | static_cast<uint32_t>(ApReplyBuffer[6]) << 24;
}
