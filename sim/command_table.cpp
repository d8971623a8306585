// The command table's rows. The simulator acts on the codes protocol.h names; the others only
// answer with status 6 and their reply length.
#include "command_table.h"

#include "protocol.h"

namespace {

const ApCommand kApCommands[] = {
    {kCmdGetStatus, 1, 1},
    {kCmdReset, 1, 1},
    {0x02, 0, 0},
    {kCmdSetId, 4, 4},
    {kCmdGetId, 4, 4},
    {kCmdSetHeartRate, 1, 1},
    {0x06, 0, 0},
    {kCmdStartLink, 0, 0},
    {0x08, 4, 4},
    {kCmdStopLink, 0, 0},
    {0x30, 0, 0},
    {kCmdSendPacket, kPacketSize, 0},
    {kCmdBufferStatus, 0, 1},
    {kCmdReadBuffer, 0, kPacketSize},
    {0x40, 0, 0},
    {0x41, 1, 1},
    {0x46, 0, 0},
    {kCmdSendData, kVariablePayload, 0},
    {0x48, 1, 1},
};

}  // namespace

const ApCommand* FindApCommand(int code) {
  for (const ApCommand& command : kApCommands)
    if (command.code == code) return &command;
  return nullptr;
}

int CommandReplyLength(int code) {
  const ApCommand* command = FindApCommand(code);
  return command ? command->replyLength : 0;
}
