// Parses orv2ntpsim's options through one table (kOptions) that also makes --help.
#include "ntp_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Maps each --fault name to its fault. FaultRule reads it from name to fault and NtpSimFaultName
// from fault to name, so one entry serves both the parsing and the log.
const struct {
  const char* name;
  NtpSimFault fault;
  // clang-format off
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
// clang-format on

bool Number(const std::string& text, double low, double high, double& number) {
  // An empty text is refused first, because strtod would consume nothing, leave end on the
  // terminator and pass it as 0.
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The whole text must be consumed and the value finite and within low..high. So "5ms", "inf" and
  // "nan" fail, and errno (ERANGE) catches "1e999".
  if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < low || value > high)
    return false;
  number = value;
  return true;
}

bool Count(const std::string& text, unsigned long& count) {
  // Digits only, so a sign or space fails ("-1", " 3"). strtoul sets errno on overflow, and zero
  // is refused, so request numbers start at 1 and --stratum or --truncate-bytes can never be 0.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (errno != 0 || value == 0) return false;
  count = value;
  return true;
}

// NAME, NAME@N, NAME@N- or NAME@N-M.
bool FaultRule(const std::string& text, NtpSimFaultRule& rule) {
  // The name is the text before '@', or the whole text without one. For example, "runt@3-5" gives
  // 3..5 and "runt@3" gives 3..3. "runt@3-" leaves last at the caller's 0, which NtpSimFaultFor
  // reads as no end. Plain "runt" keeps 1..0, which covers every request.
  const size_t at = text.find('@');
  const std::string name = text.substr(0, at);
  bool known = false;
  for (const auto& entry : kFaults) {
    if (name == entry.name) {
      rule.fault = entry.fault;
      known = true;
    }
  }
  if (!known) return false;
  if (at == std::string::npos) return true;
  const std::string range = text.substr(at + 1);
  const size_t dash = range.find('-');
  // Count refuses an empty text, so "runt@" and "runt@-4" fail.
  if (!Count(range.substr(0, dash), rule.first)) return false;
  if (dash == std::string::npos) {
    rule.last = rule.first;
  } else if (dash + 1 < range.size()) {
    // A range that runs backwards, such as "@5-3", is refused.
    if (!Count(range.substr(dash + 1), rule.last) || rule.last < rule.first) return false;
  }
  return true;
}

bool Integer(const std::string& text, double low, double high, int& integer) {
  double number = 0;
  // No fraction is allowed: "20.0" gives 20 and "2.5" fails. The bounds keep the cast to int in
  // range.
  if (!Number(text, low, high, number) || number != std::floor(number)) return false;
  integer = static_cast<int>(number);
  return true;
}

bool Text(const std::string& text, std::string& field) {
  // Any text is taken, even an empty one. main then treats an empty --log or --ready as no log or
  // no ready file.
  field = text;
  return true;
}

// One option: its name, the name of its value, how it applies (nullptr for --help, which takes no
// value) and its description, whose further lines the help indents to the description column.
// --help and the parsing both read this table.
struct NtpSimOption {
  const char* name;
  const char* value;
  // Parses value into options and returns false to refuse it. ParseNtpSimOptions then reports the
  // value as bad and stops.
  bool (*apply)(const std::string& value, NtpSimOptions& options);
  const char* help;
};

const NtpSimOption kOptions[] = {
    {"--port", "N",
     [](const std::string& value, NtpSimOptions& options) {
       return Integer(value, 0, 65535, options.port);
     },
     "UDP port (default 0: the system picks; see --ready)"},
    {"--bind", "ADDR",
     [](const std::string& value, NtpSimOptions& options) {
       options.binds.push_back(value);
       return true;
     },
     "address to answer on (repeatable; default 127.0.0.1 and ::1)"},
    {"--shift-ms", "MS",
     [](const std::string& value, NtpSimOptions& options) {
       return Number(value, -1e9, 1e9, options.shiftMs);
     },
     "the server's clock minus the system clock (decimal allowed)"},
    {"--hold-ms", "MS",
     [](const std::string& value, NtpSimOptions& options) {
       return Number(value, 0, 60000, options.holdMs);
     },
     "hold every reply this long after stamping it (asymmetric path)"},
    {"--claim-hold-ms", "MS",
     [](const std::string& value, NtpSimOptions& options) {
       // Set before the value is checked; a refused value ends the parse with an error.
       options.claimsHold = true;
       return Number(value, -60000, 60000, options.claimedHoldMs);
     },
     "stamp every reply's transmit time MS after its receive time\n"
     "(negative allowed), whatever the hold, and answer at once"},
    {"--precision", "N",
     [](const std::string& value, NtpSimOptions& options) {
       return Integer(value, -32, 8, options.precision);
     },
     "the precision it declares, log2 seconds, -32..8 (default -20)"},
    {"--root-delay-ms", "MS",
     [](const std::string& value, NtpSimOptions& options) {
       return Number(value, 0, 60000, options.rootDelayMs);
     },
     "root delay it reports (default 0)"},
    {"--root-dispersion-ms", "MS",
     [](const std::string& value, NtpSimOptions& options) {
       return Number(value, 0, 60000, options.rootDispersionMs);
     },
     "root dispersion it reports (default 0)"},
    {"--stratum", "N",
     [](const std::string& value, NtpSimOptions& options) {
       unsigned long count = 0;
       // Count already excludes 0, so this allows 1..15. Stratum 0 and 16 come only from the
       // faults.
       if (!Count(value, count) || count > 15) return false;
       options.stratum = static_cast<int>(count);
       return true;
     },
     "its stratum, 1..15 (default 1)"},
    {"--fault", "NAME[@N|@N-|@N-M]",
     [](const std::string& value, NtpSimOptions& options) {
       NtpSimFaultRule rule;
       if (!FaultRule(value, rule)) return false;
       options.faults.push_back(rule);
       return true;
     },
     "answer the requests so numbered (from 1) with a fault:\n"
     "silent, kod-rate, kod-deny, kod-rstr, kod-other, stratum0, li3,\n"
     "stratum16, bad-mode, bad-version, wrong-origin, zero-transmit,\n"
     "far-root, truncated, zero-receive, runt (a 4-byte datagram\n"
     "before the reply), empty (an empty datagram before the reply),\n"
     "none (repeatable; the last that covers wins)"},
    {"--truncate-bytes", "N",
     [](const std::string& value, NtpSimOptions& options) {
       unsigned long count = 0;
       // 1..47 bytes, always short of a whole 48-byte reply.
       if (!Count(value, count) || count >= 48) return false;
       options.truncateBytes = count;
       return true;
     },
     "bytes a truncated reply keeps (default 40)"},
    {"--ready", "FILE",
     [](const std::string& value, NtpSimOptions& options) {
       return Text(value, options.readyPath);
     },
     "when answering, write FILE: the process id, then the port"},
    {"--log", "FILE",
     [](const std::string& value, NtpSimOptions& options) { return Text(value, options.logPath); },
     "one line per request and reply ('-': standard output)"},
    {"--max-seconds", "N",
     [](const std::string& value, NtpSimOptions& options) {
       // The lower bound keeps the deadline that main computes after the start.
       return Number(value, 0.001, 1e7, options.maxSeconds);
     },
     "exit by itself after N seconds (default 900)"},
    {"--help", nullptr, nullptr, "print this list and exit"},
};

// The help's column for the options' descriptions.
constexpr size_t kHelpColumn = 26;

const NtpSimOption* FindValueOption(const std::string& name) {
  for (const NtpSimOption& option : kOptions) {
    // Only options with an apply function match, so "--help=1" is reported as an unknown option.
    if (option.apply != nullptr && name == option.name) return &option;
  }
  return nullptr;
}

}  // namespace

std::string NtpSimUsage() {
  std::string text = "orv2ntpsim: a scripted NTP server on the loopback addresses\n";
  for (const NtpSimOption& option : kOptions) {
    std::string head = std::string("  ") + option.name;
    if (option.value != nullptr) head += std::string(" ") + option.value;
    // A description starts at its column, or two spaces past a longer head.
    head += std::string(head.size() < kHelpColumn ? kHelpColumn - head.size() : 2, ' ');
    text += head;
    for (const char* c = option.help; *c != '\0'; ++c) {
      text += *c;
      // Each line break in a description is followed by 26 spaces, so its further lines line up
      // under the first.
      if (*c == '\n') text += std::string(kHelpColumn, ' ');
    }
    text += '\n';
  }
  return text;
}

bool ParseNtpSimOptions(int argc, char** argv, NtpSimOptions& options, std::string& why) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    const size_t equals = name.find('=');
    // Only the whole arguments "--help" and "-h" count. Parsing goes on, so a bad option after
    // them still fails before main prints the usage.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    // Both "--port=123" and "--port 123" are accepted; the first '=' splits the name from its
    // value.
    if (equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    } else if (i + 1 < argc) {
      // The next argument is the value whatever it looks like, so "--log --help" logs to a file
      // named "--help".
      value = argv[++i];
    } else {
      why = name + " needs a value";
      return false;
    }
    const NtpSimOption* option = FindValueOption(name);
    if (option == nullptr) {
      why = "unknown option " + name;
      return false;
    }
    if (!option->apply(value, options)) {
      why = "bad value '" + value + "' for " + name;
      return false;
    }
  }
  return true;
}

NtpSimFault NtpSimFaultFor(const NtpSimOptions& options, unsigned long n) {
  NtpSimFault fault = NtpSimFault::kNone;
  for (const NtpSimFaultRule& rule : options.faults) {
    // Every rule is checked and the last match wins. With "silent@2-" then "none@5", request 5
    // gets none while 4 and 6 are silent. A last of 0 leaves the range open.
    if (n >= rule.first && (rule.last == 0 || n <= rule.last)) fault = rule.fault;
  }
  return fault;
}

const char* NtpSimFaultName(NtpSimFault fault) {
  for (const auto& entry : kFaults) {
    // A linear search of the same table --fault parses; "?" for a value with no entry.
    if (entry.fault == fault) return entry.name;
  }
  return "?";
}
