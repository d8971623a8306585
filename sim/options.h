// The simulator's settings: command line and scenario file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "protocol.h"

enum ApFaultKind { kApFaultStatus, kApFaultSilent, kApFaultShort, kApFaultDelay, kApFaultGarbage };

// A fault of the access point for the frames of one command code whose occurrence number
// (counted per code from 1) lies within first..last; with any_code, for the frames of every
// code whose number among all frames lies there.
struct ApFault {
  ApFaultKind kind;
  uint8_t code;
  bool any_code;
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

// The kinds of write the watch tells apart; bit (1 << kind) in SimOptions::ignore_writes.
enum WriteKind { kWriteTime, kWriteTempoff, kWriteHeq1, kWriteZone, kWriteHeq2, kWriteKindCount };

// Bits of SimOptions::ignore_writes.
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
  std::string pty_link;
  std::string log_path;
  std::string ready_path;
  bool log_time = false;
  double max_seconds = 900;
  bool show_help = false;
  bool show_version = false;

  // Access point.
  std::vector<ApFault> ap_faults;
  std::map<int, std::vector<uint8_t>> ap_data;
  uint64_t vanish_after = 0;  // 0: never

  // Watch: radio and sync mode.
  double radio_to_watch_ms = 2;
  double radio_to_pc_ms = 2;
  double sync_delay_ms = 0;
  int queue_size = 32;
  bool no_sync = false;
  long long stop_after = -1;  // -1: never
  std::map<int, long long> silent_first;
  long long wrong_tag_all = 0;
  std::map<int, long long> wrong_tag_per_code;
  // Indexed by WriteKind. The default answers the setter's writes (time, zone) with the block.
  WriteReply write_reply[kWriteKindCount] = {kWriteReplyBlock, kWriteReplyNone, kWriteReplyNone,
                                             kWriteReplyBlock, kWriteReplyNone};
  std::vector<LateReply> late_replies;

  // Watch: clock and samples.
  double offset_ms = 0;
  double offset_hours = 0;
  double rate_ppm = 0;
  double process_delay_ms = 0;
  std::vector<SampleValue> irq_err;
  std::vector<NumberRange> no_sample;
  std::vector<NumberRange> subsec_flag;

  // Watch: blocks and writes.
  uint8_t blocks[kBlockCount][kPacketSize];
  bool firmware_kind_given = false;
  uint8_t firmware_kind = 0xCC;
  int table_type = 0;  // 0: as the block says
  unsigned ignore_writes = 0;
  unsigned no_readback = 0;  // bit k: block extra<k>

  // Memory lines.
  std::string memory_file;
  double mem_gap_ms = 1;
  std::vector<MemFault> mem_faults;
};

// Fills *options from the arguments (argv[1..]); on a bad option returns false, the reason in why.
// The finished options have the tags forced into the blocks and the firmware settings applied.
bool ParseSimOptions(int argc, char** argv, SimOptions* options, std::string& why);

// The option list for --help, from the same table the parsing uses: first the options a user
// trying the programs needs, then the faults and the details.
std::string SimOptionsHelp();
