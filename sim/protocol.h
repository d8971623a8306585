// The wire as the simulator sees it: frame bytes, command and request codes, field masks.
// The simulator keeps its own names for them: it shares nothing with the programs it serves.
#pragma once

#include <cstdint>

// Access point frames: FF code length payload, length = payload + 3.
constexpr uint8_t kFrameStart = 0xFF;
constexpr int kFrameHeaderSize = 3;
constexpr int kMaxFramePayload = 28;
constexpr int kMaxFrameSize = kFrameHeaderSize + kMaxFramePayload;
constexpr uint8_t kStatusOk = 6;

// Access point command codes the simulator acts on (the rest only answer).
constexpr uint8_t kCmdGetStatus = 0x00;
constexpr uint8_t kCmdReset = 0x01;
constexpr uint8_t kCmdSetId = 0x03;
constexpr uint8_t kCmdGetId = 0x04;
constexpr uint8_t kCmdSetHeartRate = 0x05;
constexpr uint8_t kCmdStartLink = 0x07;
constexpr uint8_t kCmdStopLink = 0x09;
constexpr uint8_t kCmdSendPacket = 0x31;
constexpr uint8_t kCmdBufferStatus = 0x32;
constexpr uint8_t kCmdReadBuffer = 0x33;
constexpr uint8_t kCmdSendData = 0x47;

// Sync packets: requests to the watch and its replies.
constexpr int kPacketSize = 19;
constexpr int kMaskByte = 17;  // the field mask of a write
constexpr int kTagByte = 18;   // the block's tag in a block reply
constexpr int kBlockCount = 5;

// Watch request codes.
constexpr uint8_t kReqGetTime = 0x02;
constexpr uint8_t kReqReadMemory = 0x05;
constexpr uint8_t kReqEndSync = 0x07;
constexpr uint8_t kReqGetExtra0 = 0x40;  // 0x40 + k reads block extra<k>
constexpr uint8_t kReqSetExtra0 = 0x50;
constexpr uint8_t kReqSetExtra1 = 0x51;
constexpr uint8_t kReqSetExtra2 = 0x52;
constexpr uint8_t kReqStoreOrReset = 0x53;

// Field masks of 0x50.
constexpr uint8_t kMaskTempOffset = 0x04;
constexpr uint8_t kMaskTimeOfDay = 0x08;
constexpr uint8_t kMaskDate = 0x10;
constexpr uint8_t kMaskTime = kMaskTimeOfDay | kMaskDate;

// Field masks of 0x51 (block extra1).
constexpr uint8_t kMaskHeqTempOffset = 0x02;
constexpr uint8_t kMaskHeqA = 0x04;
constexpr uint8_t kMaskHeqB = 0x08;
constexpr uint8_t kMaskHeqC = 0x10;
constexpr uint8_t kMaskInhibition = 0x20;
constexpr uint8_t kMaskHeq1 =
    kMaskHeqTempOffset | kMaskHeqA | kMaskHeqB | kMaskHeqC | kMaskInhibition;

// Field masks of 0x52 (block extra2).
constexpr uint8_t kMaskT2b = 0x04;
constexpr uint8_t kMaskT2a5 = 0x08;
constexpr uint8_t kMaskTcFlags = 0x10;
constexpr uint8_t kMaskHeq2 = kMaskT2b | kMaskT2a5 | kMaskTcFlags;
constexpr uint8_t kMaskZoneOffset = 0x20;
constexpr uint8_t kMaskZoneRow = 0x40;
constexpr uint8_t kMaskDstCode = 0x80;
constexpr uint8_t kMaskZone = kMaskZoneOffset | kMaskZoneRow | kMaskDstCode;

// Actions of 0x53 (byte 1).
constexpr uint8_t kActionFlash = 0x01;
constexpr uint8_t kActionReset = 0xA5;

// Time samples.
constexpr uint8_t kNoSampleMarker = 0x55;  // byte 1 of a reply without a sample
constexpr uint32_t kSubsecondsPerSecond = 32768;
constexpr uint16_t kSubsecondFlag = 0x8000;  // a high bit the reader must fold away

// Block extra3: the firmware kind and the table type.
constexpr int kFirmwareKindByte = 12;
constexpr uint8_t kExtendedFirmware = 0xCC;
constexpr int kTableTypeByte = 13;
constexpr uint8_t kTableType2Bit = 0x10;
