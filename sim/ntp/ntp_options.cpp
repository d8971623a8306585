#include "ntp_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const struct {
  const char* name;
  NtpSimFault fault;
} kFaults[] = {
    {"none", NtpSimFault::kNone},           {"silent", NtpSimFault::kSilent},
    {"kod-rate", NtpSimFault::kKissRate},   {"kod-deny", NtpSimFault::kKissDeny},
    {"kod-rstr", NtpSimFault::kKissRstr},   {"kod-other", NtpSimFault::kKissOther},
    {"stratum0", NtpSimFault::kStratum0},   {"li3", NtpSimFault::kLeap3},
    {"stratum16", NtpSimFault::kStratum16}, {"bad-mode", NtpSimFault::kBadMode},
    {"bad-version", NtpSimFault::kBadVersion}, {"wrong-origin", NtpSimFault::kWrongOrigin},
    {"zero-transmit", NtpSimFault::kZeroTransmit}, {"far-root", NtpSimFault::kFarRoot},
    {"truncated", NtpSimFault::kTruncated}, {"zero-receive", NtpSimFault::kZeroReceive},
    {"runt", NtpSimFault::kRunt},           {"empty", NtpSimFault::kEmpty},
};

bool Number(const std::string& text, double low, double high, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high) return false;
  *out = value;
  return true;
}

bool Count(const std::string& text, unsigned long* out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (errno != 0 || value == 0) return false;
  *out = value;
  return true;
}

// NAME, NAME@N, NAME@N- or NAME@N-M.
bool FaultRule(const std::string& text, NtpSimFaultRule* out) {
  const size_t at = text.find('@');
  const std::string name = text.substr(0, at);
  bool known = false;
  for (const auto& f : kFaults) {
    if (name == f.name) {
      out->fault = f.fault;
      known = true;
    }
  }
  if (!known) return false;
  if (at == std::string::npos) return true;
  const std::string range = text.substr(at + 1);
  const size_t dash = range.find('-');
  if (!Count(range.substr(0, dash), &out->first)) return false;
  if (dash == std::string::npos) {
    out->last = out->first;
  } else if (dash + 1 < range.size()) {
    if (!Count(range.substr(dash + 1), &out->last) || out->last < out->first) return false;
  }
  return true;
}

}  // namespace

const char* NtpSimUsage() {
  return "orv2ntpsim: a scripted NTP server on the loopback addresses\n"
         "  --port N                UDP port (default 0: the system picks; see --ready)\n"
         "  --bind ADDR             address to answer on (repeatable; default 127.0.0.1 and ::1)\n"
         "  --shift-ms MS           the server's clock minus the system clock (decimal allowed)\n"
         "  --hold-ms MS            hold every reply this long after stamping it (asymmetric path)\n"
         "  --claim-hold-ms MS      stamp every reply's transmit time MS after its receive time\n"
         "                          (negative allowed), whatever the hold, and answer at once\n"
         "  --precision N           the precision it declares, log2 seconds, -32..8 (default -20)\n"
         "  --root-delay-ms MS      root delay it reports (default 0)\n"
         "  --root-dispersion-ms MS root dispersion it reports (default 0)\n"
         "  --stratum N             its stratum, 1..15 (default 1)\n"
         "  --fault NAME[@N|@N-|@N-M]  answer the requests so numbered (from 1) with a fault:\n"
         "                          silent, kod-rate, kod-deny, kod-rstr, kod-other, stratum0, li3,\n"
         "                          stratum16, bad-mode, bad-version, wrong-origin, zero-transmit,\n"
         "                          far-root, truncated, zero-receive, runt (a 4-byte datagram\n"
         "                          before the reply), empty (an empty datagram before the reply),\n"
         "                          none (repeatable; the last that covers wins)\n"
         "  --truncate-bytes N      bytes a truncated reply keeps (default 40)\n"
         "  --ready FILE            when answering, write FILE: the process id, then the port\n"
         "  --log FILE              one line per request and reply ('-': standard output)\n"
         "  --max-seconds N         exit by itself after N seconds (default 900)\n"
         "  --help                  print this list and exit\n";
}

bool ParseNtpSimOptions(int argc, char** argv, NtpSimOptions* out, std::string* why) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    const size_t equals = name.find('=');
    if (name == "--help" || name == "-h") {
      out->help = true;
      continue;
    }
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      *why = name + " needs a value";
      return false;
    }
    double number = 0;
    unsigned long count = 0;
    bool good = true;
    if (name == "--port") {
      good = Number(value, 0, 65535, &number) && number == std::floor(number);
      out->port = static_cast<int>(number);
    } else if (name == "--bind") {
      out->binds.push_back(value);
    } else if (name == "--shift-ms") {
      good = Number(value, -1e9, 1e9, &out->shiftMs);
    } else if (name == "--hold-ms") {
      good = Number(value, 0, 60000, &out->holdMs);
    } else if (name == "--claim-hold-ms") {
      good = Number(value, -60000, 60000, &out->claimedHoldMs);
      out->claimsHold = true;
    } else if (name == "--precision") {
      good = Number(value, -32, 8, &number) && number == std::floor(number);
      out->precision = static_cast<int>(number);
    } else if (name == "--root-delay-ms") {
      good = Number(value, 0, 60000, &out->rootDelayMs);
    } else if (name == "--root-dispersion-ms") {
      good = Number(value, 0, 60000, &out->rootDispersionMs);
    } else if (name == "--stratum") {
      good = Count(value, &count) && count <= 15;
      out->stratum = static_cast<int>(count);
    } else if (name == "--fault") {
      NtpSimFaultRule rule;
      good = FaultRule(value, &rule);
      out->faults.push_back(rule);
    } else if (name == "--truncate-bytes") {
      good = Count(value, &count) && count < 48;
      out->truncateBytes = count;
    } else if (name == "--ready") {
      out->readyPath = value;
    } else if (name == "--log") {
      out->logPath = value;
    } else if (name == "--max-seconds") {
      good = Number(value, 0.001, 1e7, &out->maxSeconds);
    } else {
      *why = "unknown option " + name;
      return false;
    }
    if (!good) {
      *why = "bad value '" + value + "' for " + name;
      return false;
    }
  }
  return true;
}

NtpSimFault NtpSimFaultFor(const NtpSimOptions& options, unsigned long n) {
  NtpSimFault fault = NtpSimFault::kNone;
  for (const NtpSimFaultRule& rule : options.faults) {
    if (n >= rule.first && (rule.last == 0 || n <= rule.last)) fault = rule.fault;
  }
  return fault;
}

const char* NtpSimFaultName(NtpSimFault fault) {
  for (const auto& f : kFaults) {
    if (f.fault == fault) return f.name;
  }
  return "?";
}
