// The command line of orv2ntpsim, the scripted NTP server (docs/simulator.md).
#pragma once

#include <string>
#include <vector>

enum class NtpSimFault {
  kNone,
  kSilent,    // no reply
  kKissRate,  // stratum 0, reference "RATE"
  kKissDeny,
  kKissRstr,
  kKissOther,  // stratum 0, reference "INIT"
  kStratum0,   // stratum 0, reference zero
  kLeap3,
  kStratum16,
  kBadMode,      // mode 5 (broadcast)
  kBadVersion,   // version 2
  kWrongOrigin,  // origin one unit off the request's transmit
  kZeroTransmit,
  kFarRoot,      // root dispersion 2 s
  kTruncated,    // only the first --truncate-bytes bytes
  kZeroReceive,  // a receive timestamp of 0
  kRunt,         // a 4-byte datagram first, then the reply
  kEmpty,        // an empty datagram first, then the reply
};

// A fault for the requests numbered first..last (from 1; last 0: no end).
struct NtpSimFaultRule {
  NtpSimFault fault = NtpSimFault::kNone;
  unsigned long first = 1;
  unsigned long last = 0;
};

struct NtpSimOptions {
  int port = 0;                    // 0: the system picks one (see --ready)
  std::vector<std::string> binds;  // empty: 127.0.0.1 and ::1
  double shiftMs = 0;
  double holdMs = 0;
  bool claimsHold = false;   // --claim-hold-ms given
  double claimedHoldMs = 0;  // the transmit stamp this long after the receive stamp
  int precision = -20;       // log2 seconds, as the reply declares it
  double rootDelayMs = 0;
  double rootDispersionMs = 0;
  int stratum = 1;
  size_t truncateBytes = 40;
  std::vector<NtpSimFaultRule> faults;
  std::string readyPath;
  std::string logPath;
  double maxSeconds = 900;
  bool help = false;
};

// False with a message naming the bad option in why.
bool ParseNtpSimOptions(int argc, char** argv, NtpSimOptions& options, std::string& why);
// The fault for request number n (from 1): the last rule that covers it.
NtpSimFault NtpSimFaultFor(const NtpSimOptions& options, unsigned long n);
const char* NtpSimFaultName(NtpSimFault fault);
// The option list for --help, from the same table the parsing uses.
std::string NtpSimUsage();
