// Parses the command line and scenario files through one table of options (kOptionSpecs) that
// also makes --help, then finishes the settings (the tags and firmware bytes of the blocks).
#include "options.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include "command_table.h"
#include "option_values.h"
#include "text_util.h"

namespace {

// The tag each block carries, indexed like blocks. ParseSimOptions writes it into byte kTagByte of
// every block at the very end, so a tag given in --extraN or in these defaults is always replaced.
const uint8_t kBlockTags[kBlockCount] = {0x5A, 0xA5, 0xC5, 0x5C, 0x6A};

// Default information blocks: plausible values with signs and widths that show misreadings.
const uint8_t kDefaultBlocks[kBlockCount][kPacketSize] = {
    {0x00, 0xFB, 0x01, 0x23, 0x45, 0x67, 0xF4, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A},
    {0x00, 0x00, 0xFA, 0x00, 0x50, 0xFB, 0xFF, 0xFF, 0xB8, 0x88, 0x00, 0x00, 0xD6, 0xFF, 0xFF, 0xFF,
     0xFD, 0x00, 0xA5},
    {0x00, 0x04, 0x0C, 0xFE, 0x00, 0x5E, 0xD0, 0xB2, 0x39, 0x30, 0x00, 0x00, 0x6A, 0xFF, 0x2C, 0x01,
     0x80, 0x00, 0xC5},
    {0x00, 0x07, 0x2B, 0x1A, 0x40, 0xE2, 0x01, 0x00, 0x0F, 0x04, 0xF6, 0xFF, 0xCC, 0x03, 0x25, 0x74,
     0x09, 0x00, 0x5C},
    {0x00, 0x00, 0x64, 0x00, 0x38, 0xFF, 0x2C, 0x01, 0x70, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x6A},
};

// One option as given.
struct OptionCall {
  // A reference to the caller's string, valid only while apply runs. BlockOption reads the block's
  // number from its last character.
  const std::string& name;
  const std::string& value;  // empty for a flag
  bool flagOn;               // a flag written name=0 in a scenario file is off
  int depth;                 // 0 on the command line, 1 inside a scenario file
};

// Applies one option; a refusal sets why only for a message of its own, otherwise the caller
// reports the value as bad.
using ApplyFn = std::function<bool(const OptionCall& call, SimOptions& options, std::string& why)>;

// One row of the table. Whether value is null decides both how ApplyOption treats the option and
// whether ParseSimOptions takes the next argument as its value.
struct OptionSpec {
  const char* name;
  const char* value;  // the value's name in the help; nullptr for a flag
  ApplyFn apply;
  const char* help;
};

// Applies apply to each comma-separated item of text; an empty item is bad.
template <typename Apply>
bool EachItem(const std::string& text, Apply apply) {
  // Items run in order and the loop stops at the first bad one, so the items before it have
  // already changed options. "a,,b" fails at its empty middle item.
  for (const std::string& item : SplitText(text, ','))
    if (item.empty() || !apply(item)) return false;
  return true;
}

// Declared ahead because ReadScenario needs it, and it reaches ReadScenario again through the
// --scenario handler.
bool ApplyOption(const std::string& name, const std::string& value, bool hasValue,
                 SimOptions& options, int depth, std::string& why);

bool ReadScenario(const std::string& path, SimOptions& options, int depth, std::string& why) {
  // Depth 0 is the command line. A file's own --scenario line arrives at depth 1 and is refused
  // here, so files cannot nest.
  if (depth > 0) {
    why = "--scenario: a scenario file may not include another one";
    return false;
  }
  // Each line is trimmed and split at its first '='. Text after that '=' may hold more '=' signs,
  // as ap-data's CODE=HEX does. A line without '=' counts as a flag with no value.
  auto applyLine = [&](int number, std::string& line, std::string& lineWhy) {
    line = TrimText(line);
    if (line.empty()) return true;
    size_t eq = line.find('=');
    std::string name = TrimText(eq == std::string::npos ? line : line.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : TrimText(line.substr(eq + 1));
    // A scenario file may write names with or without the leading "--".
    if (name.rfind("--", 0) == 0) name.erase(0, 2);
    std::string itemError;
    // Applied at depth + 1, and the reason is prefixed with the file and line number, e.g.
    // "s.txt:4: unknown option --foo".
    if (ApplyOption(name, value, eq != std::string::npos, options, depth + 1, itemError))
      return true;
    lineWhy = path + ":" + std::to_string(number) + ": " + itemError;
    return false;
  };
  return ReadTextLines("--scenario", path, applyLine, why);
}

// The shapes most options share, each made from the field it sets.

ApplyFn FlagOption(bool SimOptions::*field) {
  // A flag with no value is on. A flag written name=0 in a scenario file (or --name=0 on the
  // command line) sets the field to false.
  return [field](const OptionCall& call, SimOptions& options, std::string&) {
    options.*field = call.flagOn;
    return true;
  };
}

ApplyFn PathOption(std::string SimOptions::*field) {
  return [field](const OptionCall& call, SimOptions& options, std::string&) {
    // The field is assigned before the check. An empty value returns false, and ApplyOption then
    // reports it as a bad value.
    options.*field = call.value;
    return !call.value.empty();
  };
}

// The smallest double above zero, as the low bound of a number that must be more than 0.
constexpr double kAboveZero = std::numeric_limits<double>::denorm_min();

// A decimal number within low..high.
ApplyFn DecimalOption(double SimOptions::*field, double low, double high) {
  return [=](const OptionCall& call, SimOptions& options, std::string&) {
    double value = 0;
    // Both bounds are inclusive. For radio-to-watch-ms, 0 and 60000 pass and 60000.5 fails.
    if (!ParseDecimal(call.value, value) || value < low || value > high) return false;
    options.*field = value;
    return true;
  };
}

// An integer within low..high.
template <typename Field>
ApplyFn IntegerOption(Field SimOptions::*field, long long low, long long high) {
  return [=](const OptionCall& call, SimOptions& options, std::string&) {
    long long value = 0;
    if (!ParseRangedInteger(call.value, low, high, value)) return false;
    // The cast fits because each table row gives bounds within its field's type, e.g. queue-size
    // 1..256 into an int.
    options.*field = static_cast<Field>(value);
    return true;
  };
}

// A comma-separated list whose items parseItem adds one by one; repeating the option adds more.
ApplyFn ItemListOption(bool (*parseItem)(const std::string& item, SimOptions& options)) {
  return [parseItem](const OptionCall& call, SimOptions& options, std::string&) {
    return EachItem(call.value, [&](const std::string& item) { return parseItem(item, options); });
  };
}

// A list of faults of one kind, as ItemListOption.
template <typename Kind>
ApplyFn FaultListOption(bool (*parseItem)(const std::string& item, Kind kind, SimOptions& options),
                        Kind kind) {
  // The fault kind is captured by value, so one parser serves every row of a family such as
  // ap-status and ap-silent.
  return [parseItem, kind](const OptionCall& call, SimOptions& options, std::string&) {
    return EachItem(call.value,
                    [&](const std::string& item) { return parseItem(item, kind, options); });
  };
}

bool ScenarioOption(const OptionCall& call, SimOptions& options, std::string& why) {
  // Passes the caller's depth so ReadScenario can refuse nesting. Its own reason in why then
  // reaches the user unchanged.
  return ReadScenario(call.value, options, call.depth, why);
}

bool ApDataOption(const OptionCall& call, SimOptions& options, std::string&) {
  size_t eq = call.value.find('=');
  long long code = 0;
  std::vector<uint8_t> bytes;
  // The code must be an access point command other than the two buffer commands, which this option
  // cannot fix. Everything after the first '=' must be hex bytes.
  if (eq == std::string::npos || !ParseInteger(call.value.substr(0, eq), code) || !IsApCode(code) ||
      code == kCmdBufferStatus || code == kCmdReadBuffer ||
      !ParseHexBytes(call.value.substr(eq + 1), bytes))
    return false;
  // A repeated code replaces the earlier bytes. Whether the count matches the command's reply
  // length is checked only once all options are read.
  options.apData[static_cast<int>(code)] = bytes;  // length checked against the table at the end
  return true;
}

bool WrongTagOption(const OptionCall& call, SimOptions& options, std::string&) {
  // A value without any '=' is one count for every block read, e.g. "3". Otherwise each comma item
  // is CODE=COUNT, with the code limited to the kBlockCount block-read codes from kReqGetExtra0.
  if (call.value.find('=') == std::string::npos)
    return ParseRangedInteger(call.value, 0, INT32_MAX, options.wrongTagAll);
  return EachItem(call.value, [&](const std::string& item) {
    return ParseCodeCount(item, kReqGetExtra0, kReqGetExtra0 + kBlockCount - 1,
                          options.wrongTagPerCode);
  });
}

bool WriteAckOption(const OptionCall& call, SimOptions& options, std::string&) {
  // One bit per WriteKind: with the five kinds, 0x1F covers them all.
  const unsigned every = (1u << kWriteKindCount) - 1;
  if (call.value == "auto") {
    // "auto" first clears every kind to none, then answers time and zone writes with their block.
    // This is the same as SimOptions' default writeReply.
    SetWriteReply(every, kWriteReplyNone, options);
    SetWriteReply(kIgnoreTime | kIgnoreZone, kWriteReplyBlock, options);
  } else if (call.value == "all") {
    SetWriteReply(every, kWriteReplyBlock, options);
  } else if (call.value == "none") {
    SetWriteReply(every, kWriteReplyNone, options);
  } else {
    return false;
  }
  return true;
}

// Each item is WRITE=REPLY, e.g. "heq1=ack" or "0x52=block". Both sides are trimmed, and later
// items override earlier ones for the kinds they share.
bool WriteReplyOption(const OptionCall& call, SimOptions& options, std::string&) {
  return EachItem(call.value, [&](const std::string& item) {
    size_t eq = item.find('=');
    unsigned kinds = 0;
    WriteReply reply = kWriteReplyNone;
    if (eq == std::string::npos || !ParseWriteKinds(TrimText(item.substr(0, eq)), kinds) ||
        !ParseWriteReply(TrimText(item.substr(eq + 1)), reply))
      return false;
    SetWriteReply(kinds, reply, options);
    return true;
  });
}

bool IrqErrOption(const OptionCall& call, SimOptions& options, std::string&) {
  return EachItem(call.value, [&](const std::string& item) {
    size_t eq = item.find('=');
    // Samples are numbered from 1, so 0 is free to mean the default for the rest.
    long long sample = 0;  // 0: every sample not named on its own
    long long byte = 0;
    if (eq == std::string::npos) {
      // A bare byte such as "7" applies to every sample. "3=7" gives sample 3 the byte 7. Both
      // forms are pushed in order, and a repeated sample is not merged.
      if (!ParseRangedInteger(item, 0, 255, byte)) return false;
    } else if (!ParseRangedInteger(item.substr(0, eq), 1, INT64_MAX, sample) ||
               !ParseRangedInteger(item.substr(eq + 1), 0, 255, byte)) {
      return false;
    }
    options.irqErr.push_back({static_cast<uint64_t>(sample), static_cast<uint8_t>(byte)});
    return true;
  });
}

// A list of N, N-M or N- items.
ApplyFn RangeListOption(std::vector<NumberRange> SimOptions::*field) {
  return [field](const OptionCall& call, SimOptions& options, std::string&) {
    return EachItem(call.value, [&](const std::string& item) {
      // Zero-initialised so a failed parse leaves nothing half-set. Only successfully parsed
      // ranges are pushed.
      NumberRange range{};
      if (!ParseNumberRange(item, range)) return false;
      (options.*field).push_back(range);
      return true;
    });
  };
}

// --extra0 .. --extra4: the block's number is the last letter of the name.
bool BlockOption(const OptionCall& call, SimOptions& options, std::string&) {
  // Reached only from the rows extra0..extra4, so the index is 0..4. ParseBlock writes straight
  // into the block, which already holds its default from ParseSimOptions.
  return ParseBlock(call.value, options.blocks[call.name.back() - '0']);
}

bool FirmwareKindOption(const OptionCall& call, SimOptions& options, std::string&) {
  // Also the value kept for "other". Any other text must be a byte 0..255, e.g. "0xCC".
  long long kind = 0x20;  // "other": any kind but the extended firmware's
  if (call.value != "other" && !ParseRangedInteger(call.value, 0, 255, kind)) return false;
  options.firmwareKind = static_cast<uint8_t>(kind);
  // Marks the byte as given, so ParseSimOptions writes it into extra3. Without it, the block's own
  // byte 12 stays as it is.
  options.firmwareKindGiven = true;
  return true;
}

bool IgnoreWriteOption(const OptionCall& call, SimOptions& options, std::string&) {
  return EachItem(call.value, [&](const std::string& item) {
    unsigned kinds = 0;
    if (!ParseWriteKinds(item, kinds)) return false;
    // Bits are ORed in, so repeating the option or naming a kind twice only adds. Nothing here
    // clears a bit.
    options.ignoreWrites |= kinds;
    return true;
  });
}

bool NoReadbackOption(const OptionCall& call, SimOptions& options, std::string&) {
  return EachItem(call.value, [&](const std::string& item) {
    long long code = 0;
    // Only the first three block-read codes are accepted. The bit is the block's index:
    // kReqGetExtra0 + 1 sets bit 1 (extra1).
    if (!ParseRangedInteger(item, kReqGetExtra0, kReqGetExtra0 + 2, code)) return false;
    options.noReadback |= 1u << (code - kReqGetExtra0);
    return true;
  });
}

// Every option once: its name, its value, how it applies and its help line. docs/simulator.md
// lists them in this order; the help lists kFirstOptions first, then the rest in this order.
const OptionSpec kOptionSpecs[] = {
    // Process and port.
    {"pty-link", "PATH", PathOption(&SimOptions::ptyLink),
     "make PATH a symbolic link to the pseudo-terminal"},
    {"log", "FILE", PathOption(&SimOptions::logPath),
     "write the event log to FILE ('-': standard output)"},
    {"log-time", nullptr, FlagOption(&SimOptions::logTime),
     "prefix every log line with the seconds since the start"},
    {"ready", "FILE", PathOption(&SimOptions::readyPath),
     "once ready, write the process id and the port's path to FILE"},
    {"max-seconds", "S", DecimalOption(&SimOptions::maxSeconds, kAboveZero, 1e7),
     "exit by itself after S seconds (default 900)"},
    {"scenario", "FILE", ScenarioOption, "read further options from FILE, one name=value per line"},
    {"help", nullptr, FlagOption(&SimOptions::showHelp), "print this list and exit"},
    {"version", nullptr, FlagOption(&SimOptions::showVersion), "print the version and exit"},

    // Access point.
    {"ap-status", "CODE=ST[SEL]", FaultListOption(ParseApFaultItem, kApFaultStatus),
     "answer CODE with status ST instead of 6 (refused)"},
    {"ap-silent", "CODE[SEL]", FaultListOption(ParseApFaultItem, kApFaultSilent),
     "send no reply to command CODE (it still takes effect)"},
    {"ap-short", "CODE=N[SEL]", FaultListOption(ParseApFaultItem, kApFaultShort),
     "send only the first N bytes of the reply"},
    {"ap-delay-ms", "CODE=MS[SEL]", FaultListOption(ParseApFaultItem, kApFaultDelay),
     "send the reply MS milliseconds late"},
    {"ap-garbage", "CODE=N[SEL]", FaultListOption(ParseApFaultItem, kApFaultGarbage),
     "send N garbage bytes before the reply"},
    {"ap-data", "CODE=HEX", ApDataOption, "fixed reply data for command CODE"},
    {"vanish-after", "N", IntegerOption(&SimOptions::vanishAfter, 1, INT64_MAX),
     "vanish once the N-th frame was answered"},

    // Watch: radio and sync mode.
    {"radio-to-watch-ms", "MS", DecimalOption(&SimOptions::radioToWatchMs, 0, 60000),
     "delay of a request on its way to the watch (default 2)"},
    {"radio-to-pc-ms", "MS", DecimalOption(&SimOptions::radioToPcMs, 0, 60000),
     "delay of a watch reply on its way to the access point (default 2)"},
    {"sync-delay-ms", "MS", DecimalOption(&SimOptions::syncDelayMs, 0, 3600000),
     "the watch joins sync mode MS after the link started"},
    {"queue-size", "N", IntegerOption(&SimOptions::queueSize, 1, 256),
     "watch replies the access point can hold (default 32)"},
    {"no-sync", nullptr, FlagOption(&SimOptions::noSync), "the watch never enters sync mode"},
    {"stop-after", "N", IntegerOption(&SimOptions::stopAfter, 0, INT64_MAX),
     "the watch hears only the first N requests of each link session"},
    {"silent-first", "CODE=N", ItemListOption(ParseSilentFirstItem),
     "the first N requests with CODE in each link session get no reply"},
    {"wrong-tag-first", "N|CODE=N", WrongTagOption,
     "the first N replies to block reads (or to CODE) carry a wrong tag"},
    {"write-ack", "auto|all|none", WriteAckOption, "which writes are answered with their block"},
    {"write-reply", "WRITE=none|ack|block", WriteReplyOption,
     "how the watch answers a kind of write"},
    {"late-reply", "CODE=MS[SEL]", ItemListOption(ParseLateReplyItem),
     "the replies to request CODE come MS milliseconds later"},

    // Watch: clock and time samples.
    {"offset-ms", "MS", DecimalOption(&SimOptions::offsetMs, -1e10, 1e10),
     "the watch's clock starts MS ahead of the host's local time"},
    {"offset-hours", "H", DecimalOption(&SimOptions::offsetHours, -1e5, 1e5),
     "further offset in hours"},
    {"rate-ppm", "P", DecimalOption(&SimOptions::ratePpm, -1e5, 1e5),
     "the watch's clock runs fast by P parts per million"},
    {"process-delay-ms", "MS", DecimalOption(&SimOptions::processDelayMs, 0, 60000),
     "a time write takes effect MS after it reached the watch"},
    {"irq-err", "LIST", IrqErrOption, "irq_err byte of the samples: V (every sample) or N=V items"},
    {"no-sample", "LIST", RangeListOption(&SimOptions::noSample),
     "samples answered with 0x55 (no sample): N, N-M or N- items"},
    {"subsec-flag", "LIST", RangeListOption(&SimOptions::subsecFlag),
     "samples whose sub-second count has bit 0x8000 set"},

    // Watch: information blocks and writes.
    {"extra0", "HEX", BlockOption, "the initial block extra0 (18 or 19 hex bytes)"},
    {"extra1", "HEX", BlockOption, "the initial block extra1"},
    {"extra2", "HEX", BlockOption, "the initial block extra2"},
    {"extra3", "HEX", BlockOption, "the initial block extra3"},
    {"extra4", "HEX", BlockOption, "the initial block extra4"},
    {"firmware-kind", "BYTE", FirmwareKindOption, "extra3 byte 12 (default 0xCC; 'other': 0x20)"},
    {"table-type", "1|2", IntegerOption(&SimOptions::tableType, 1, 2),
     "clear (1) or set (2) bit 0x10 of extra3 byte 13"},
    {"ignore-write", "LIST", IgnoreWriteOption, "writes the watch receives but does not store"},
    {"no-readback", "LIST", NoReadbackOption,
     "block reads not answered once the block was written"},

    // Memory lines.
    {"memory-file", "FILE", PathOption(&SimOptions::memoryFile), "memory line contents from FILE"},
    {"mem-gap-ms", "MS", DecimalOption(&SimOptions::memGapMs, 0, 10000),
     "time between consecutive line replies (default 1)"},
    {"mem-drop", "G:L[:S]", FaultListOption(ParseMemFaultItem, kMemDrop),
     "line L of group G is not sent"},
    {"mem-duplicate", "G:L[:S]", FaultListOption(ParseMemFaultItem, kMemDuplicate),
     "line L of group G is sent twice"},
    {"mem-order", "G:S:DIGITS", FaultListOption(ParseMemFaultItem, kMemOrder),
     "group G's lines go out in the order of DIGITS on send S"},
    {"mem-late", "G:L[:S]", FaultListOption(ParseMemFaultItem, kMemLate),
     "a copy of line L of group G comes with the next request's replies"},
};

// A linear search by exact name. It returns nullptr for a name not in the table, which ApplyOption
// reports as unknown.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptionSpecs)
    if (name == spec.name) return &spec;
  return nullptr;
}

bool ApplyOption(const std::string& name, const std::string& value, bool hasValue,
                 SimOptions& options, int depth, std::string& why) {
  // Both the command line and scenario lines come through here, with name already stripped of its
  // "--".
  const OptionSpec* spec = FindOption(name);
  if (!spec) {
    why = "unknown option --" + name;
    return false;
  }
  bool takesValue = spec->value != nullptr;
  // The command line has already taken the next argument for such an option. Only a scenario line
  // written without '=' or a missing last argument ends up here.
  if (takesValue && !hasValue) {
    why = "--" + name + " needs a value";
    return false;
  }
  bool flagOn = true;
  // A flag given a value. The command line form --help=0 lands here too and turns the flag off.
  if (!takesValue && hasValue) {
    // A scenario file may spell a flag as name=1 or name=0.
    if (value == "1" || value == "true" || value == "yes" || value == "on") {
      flagOn = true;
    } else if (value == "0" || value == "false" || value == "no" || value == "off") {
      flagOn = false;
    } else {
      why = "--" + name + " takes no value";
      return false;
    }
  }
  // Cleared so that, after a refusal, a non-empty why can only be the handler's own message.
  // Otherwise the generic bad-value text is used.
  why.clear();
  if (spec->apply(OptionCall{name, value, flagOn, depth}, options, why)) return true;
  if (why.empty()) why = "--" + name + ": bad value '" + value + "'";
  return false;
}

}  // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions& options, std::string& why) {
  // The defaults go in before any option, so --extraN and scenario files only overwrite them.
  std::memcpy(options.blocks, kDefaultBlocks, sizeof kDefaultBlocks);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every argument must be --NAME with a non-empty NAME. A lone "--" or a plain word is refused.
    if (arg.rfind("--", 0) != 0 || arg.size() < 3) {
      why = "unexpected argument '" + arg + "'";
      return false;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool hasValue = false;
    size_t eq = name.find('=');
    // In the --name=value form the value may be empty. Unknown names are passed on so ApplyOption
    // can report them.
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.erase(eq);
      hasValue = true;
    } else {
      const OptionSpec* spec = FindOption(name);
      // Only an option that takes a value consumes the next argument, whatever it looks like. For
      // example, "--log -" uses "-" as the value. Flags never do.
      if (spec && spec->value) {
        if (i + 1 >= argc) {
          why = "--" + name + " needs a value";
          return false;
        }
        value = argv[++i];
        hasValue = true;
      }
    }
    if (!ApplyOption(name, value, hasValue, options, 0, why)) return false;
  }
  // Checked after every option so that ap-data may be given before or after anything else. A code
  // whose bytes do not match CommandReplyLength fails with the expected count.
  for (const auto& entry : options.apData) {
    int length = CommandReplyLength(entry.first);
    if (static_cast<int>(entry.second.size()) != length) {
      why = "--ap-data: command " + std::to_string(entry.first) + " takes exactly " +
            std::to_string(length) + " reply data bytes";
      return false;
    }
  }
  uint8_t* extra3 = options.blocks[3];
  // The firmware and table settings are applied after all options, so they win over a full
  // --extra3 given in any order.
  if (options.firmwareKindGiven) extra3[kFirmwareKindByte] = options.firmwareKind;
  // tableType 0 leaves the bit as the block has it. 1 clears it and 2 sets it.
  if (options.tableType == 1) extra3[kTableTypeByte] &= static_cast<uint8_t>(~kTableType2Bit);
  if (options.tableType == 2) extra3[kTableTypeByte] |= kTableType2Bit;
  // Done last so that every block, default or given, ends up with its own tag.
  for (int k = 0; k < kBlockCount; ++k) options.blocks[k][kTagByte] = kBlockTags[k];
  return true;
}

namespace {

// The options a newcomer trying the programs needs, listed first in this order; the help lists
// every other one after them, in the table's order.
const char* const kFirstOptions[] = {"pty-link", "offset-ms", "rate-ppm", "no-sync", "max-seconds",
                                     "log",      "ready",     "scenario", "help",    "version"};

// Compares text because the table and kFirstOptions hold separate string literals.
bool IsFirstOption(const char* name) {
  for (const char* first : kFirstOptions)
    if (std::strcmp(first, name) == 0) return true;
  return false;
}

void AddHelpLine(const OptionSpec& spec, std::string& text) {
  std::string head =
      std::string("  --") + spec.name + (spec.value ? std::string(" ") + spec.value : "");
  text += head;
  // The help text starts at column 34. "  --max-seconds S" is 17 characters, so 17 spaces follow.
  // A head of 34 or more characters puts the help on the next line, indented 34.
  if (head.size() < 34)
    text += std::string(34 - head.size(), ' ');
  else
    text += "\n" + std::string(34, ' ');
  text += spec.help;
  text += '\n';
}

}  // namespace

std::string SimOptionsHelp() {
  std::string text =
      "Usage: orv2sim [--OPTION VALUE | --OPTION=VALUE | --FLAG]...\n"
      "The USB access point and the watch behind it, on a pseudo-terminal: the programs\n"
      "talk to it through port= as to a real access point with the watch in sync mode.\n\n"
      "To try the programs:\n";
  // The dereference relies on each name in kFirstOptions being a row of kOptionSpecs. FindOption
  // returns nullptr otherwise.
  for (const char* name : kFirstOptions) AddHelpLine(*FindOption(name), text);
  text +=
      "\nFaults and details (the tests use them):\n"
      "  SEL: @N, @N- or @N-M, the occurrences a fault applies to.\n"
      "  An access point fault's CODE may be \"any\": every frame, counted over all frames.\n";
  // The rest follow in table order, skipping the ones already listed, so each option appears once.
  for (const OptionSpec& spec : kOptionSpecs)
    if (!IsFirstOption(spec.name)) AddHelpLine(spec, text);
  return text;
}
