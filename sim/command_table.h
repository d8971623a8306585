// The access point's command table: each code with its payload and reply data lengths.
#pragma once

#include <cstdint>

constexpr int kVariablePayload = -1;  // 0x47: 0 to 28 bytes

struct ApCommand {
  uint8_t code;
  int payloadLength;  // or kVariablePayload
  int replyLength;    // reply data bytes after FF status length
};

// The table's entry for code, or nullptr for a code the access point does not know.
const ApCommand* FindApCommand(int code);

// The reply data length for code (0 for an unknown code).
int CommandReplyLength(int code);
