// The simulator's settings: command line and scenario file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol.h"

enum ApFaultKind { kApFaultStatus, kApFaultSilent, kApFaultShort, kApFaultDelay, kApFaultGarbage };

// A fault of the access point for the frames of one command code whose occurrence number
// (counted per code from 1) lies within first..last; with anyCode, for the frames of every
// code whose number among all frames lies there.
struct ApFault {
  ApFaultKind kind;
  uint8_t code;
  bool anyCode;
  double value;  // status byte, byte count or milliseconds by kind
  uint64_t first;
  uint64_t last;
};

enum MemFaultKind { kMemDrop, kMemDuplicate, kMemOrder, kMemLate };

// A fault of the memory line replies; -1 in group, line or send means any.
struct MemFault {
  MemFaultKind kind;
  int group;
  int line;
  int send;
  std::vector<int> order;  // kMemOrder: the lines to send first, in this order
};

// A per-sample value: sample 0 stands for every sample not named on its own.
struct SampleValue {
  uint64_t sample;
  uint8_t value;
};

struct NumberRange {
  uint64_t first;
  uint64_t last;
};

// The watch's replies to request `code` heard in a link session whose number (counted per code
// from 1) lies within first..last reach the access point `ms` later than the radio delay.
struct LateReply {
  uint8_t code;
  double ms;
  uint64_t first;
  uint64_t last;
};

// The kinds of write the watch tells apart; bit (1 << kind) in SimOptions::ignoreWrites.
enum WriteKind { kWriteTime, kWriteTempoff, kWriteHeq1, kWriteZone, kWriteHeq2, kWriteKindCount };

// Sets of kinds of write, bit (1 << WriteKind): SimOptions::ignoreWrites, and the kinds that
// one write carries.
enum : unsigned {
  kIgnoreTime = 1u << kWriteTime,
  kIgnoreTempoff = 1u << kWriteTempoff,
  kIgnoreExtra1 = 1u << kWriteHeq1,
  kIgnoreZone = 1u << kWriteZone,
  kIgnoreHeq2 = 1u << kWriteHeq2,
};

// What the watch answers to a write, weakest first: a write that carries several kinds gets the
// strongest of their replies.
enum WriteReply { kWriteReplyNone, kWriteReplyAck, kWriteReplyBlock };

struct SimOptions {
  // Process and port.
  std::string ptyLink;
  std::string logPath;
  std::string readyPath;
  bool logTime = false;
  double maxSeconds = 900;
  bool showHelp = false;
  bool showVersion = false;

  // Access point.
  std::vector<ApFault> apFaults;
  std::map<int, std::vector<uint8_t>> apData;
  uint64_t vanishAfter = 0;  // 0: never

  // Watch: radio and sync mode.
  double radioToWatchMs = 2;
  double radioToPcMs = 2;
  double syncDelayMs = 0;
  int queueSize = 32;
  bool noSync = false;
  long long stopAfter = -1;  // -1: never
  std::map<int, long long> silentFirst;
  long long wrongTagAll = 0;
  std::map<int, long long> wrongTagPerCode;
  // Indexed by WriteKind. The default answers the setter's writes (time, zone) with the block.
  WriteReply writeReply[kWriteKindCount] = {kWriteReplyBlock, kWriteReplyNone, kWriteReplyNone,
                                            kWriteReplyBlock, kWriteReplyNone};
  std::vector<LateReply> lateReplies;

  // Watch: clock and samples.
  double offsetMs = 0;
  double offsetHours = 0;
  double ratePpm = 0;
  double processDelayMs = 0;
  std::vector<SampleValue> irqErr;
  std::vector<NumberRange> noSample;
  std::vector<NumberRange> subsecFlag;

  // Watch: blocks and writes.
  uint8_t blocks[kBlockCount][kPacketSize];
  bool firmwareKindGiven = false;
  uint8_t firmwareKind = 0xCC;
  int tableType = 0;  // 0: as the block says
  unsigned ignoreWrites = 0;
  unsigned noReadback = 0;  // bit k: block extra<k>

  // Memory lines.
  std::string memoryFile;
  double memGapMs = 1;
  std::vector<MemFault> memFaults;
};

// Fills options from the arguments (argv[1..]); on a bad option returns false, the reason in why.
// The finished options have the tags forced into the blocks and the firmware settings applied.
bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& why);

// The option list for --help, from the same table the parsing uses: first the options a user
// trying the programs needs, then the faults and the details.
std::string SimOptionsHelp();
