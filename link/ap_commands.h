// The access point's command exchange: a frame FF code len payload goes out
// on slot 0 of the serial channel, a reply FF status len data comes back, and
// the port is purged. Status 6 means success. The send and reply buffers, the
// port-open flag and the last status are process-wide and shared by every
// command, so no two commands may run at once.
#pragma once

#include <cstdint>

// The serial channel's slot the access point's port takes (platform/serial.h):
// every command of the link goes through it.
constexpr int32_t kApPortSlot = 0;

constexpr int kApFrameCapacity = 31;
constexpr int kApMaxPayload = 28;
constexpr uint8_t kApStatusOk = 6;
constexpr uint8_t kApStatusPortClosed = 5;
// What RUX_GetStatus hands back when the port is not open (kept nowhere else).
constexpr uint16_t kApStatusNotOpenOutput = 7;

// The result of the last RUX_OpenCOM; false after RUX_CloseCOM.
extern bool ApPortOpen;
// Why the last RUX_OpenCOM failed, in words for the user (a busy port, a
// permission refused, with what to do), or nullptr when there is nothing to
// add to "not found".
const char* ApOpenProblem();

// The status of the last operation: 6 at start, after a good open and after a
// close; 5 after a failed open or a guarded command on a closed port; else the
// reply's status byte (0 when the reply was missing or short).
extern uint8_t ApLastStatus;
extern uint8_t g_apSendBuffer[kApFrameCapacity];
extern uint8_t g_apReplyBuffer[kApFrameCapacity];

// Fills the send buffer with FF, code, payloadLength + 3 and the payload, and
// clears the reply buffer. False (nothing built) for a length outside 0..28 or
// a missing payload.
bool ApBuildFrame(uint8_t code, int32_t payloadLength, const uint8_t* payload);

// Drops the input waiting, writes the 3 + payloadLength bytes of the send
// buffer, sleeps pauseMs when not 0, reads 3 + replyDataLength bytes into the
// reply buffer and purges the port. After a reply that came short or out of
// step it first waits as long again as the read could, so that the purge
// takes the rest of it too. Returns the number of bytes read.
int32_t ApTransact(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs);

// ApTransact, then ApLastStatus = the reply's status byte when the whole reply
// (3 + replyDataLength bytes, starting FF and naming that length) arrived,
// else 0; a reply of that length that starts otherwise or names another
// length is cleared from the reply buffer. True when the status is 6.
bool ApExchange(uint16_t payloadLength, uint16_t replyDataLength, uint16_t pauseMs);

// The little-endian 32-bit value at reply bytes 3 to 6.
uint32_t ApReplyWord();
