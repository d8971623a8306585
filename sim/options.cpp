#include "options.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "text_util.h"

const uint8_t kBlockTags[5] = {0x5A, 0xA5, 0xC5, 0x5C, 0x6A};

namespace {

// Default information blocks: plausible values with signs and widths that show misreadings.
const uint8_t kDefaultBlocks[5][19] = {
    {0x00, 0xFB, 0x01, 0x23, 0x45, 0x67, 0xF4, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5A},
    {0x00, 0x00, 0xFA, 0x00, 0x50, 0xFB, 0xFF, 0xFF, 0xB8, 0x88, 0x00, 0x00, 0xD6, 0xFF, 0xFF,
     0xFF, 0xFD, 0x00, 0xA5},
    {0x00, 0x04, 0x0C, 0xFE, 0x00, 0x5E, 0xD0, 0xB2, 0x39, 0x30, 0x00, 0x00, 0x6A, 0xFF, 0x2C,
     0x01, 0x80, 0x00, 0xC5},
    {0x00, 0x07, 0x2B, 0x1A, 0x40, 0xE2, 0x01, 0x00, 0x0F, 0x04, 0xF6, 0xFF, 0xCC, 0x03, 0x25,
     0x74, 0x09, 0x00, 0x5C},
    {0x00, 0x00, 0x64, 0x00, 0x38, 0xFF, 0x2C, 0x01, 0x70, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0x6A},
};

const int kApCodes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                        0x30, 0x31, 0x32, 0x33, 0x40, 0x41, 0x46, 0x47, 0x48};

bool IsApCode(long long code) {
  for (int known : kApCodes)
    if (known == code) return true;
  return false;
}

bool ParseRangedInteger(const std::string& text, long long low, long long high, long long* value) {
  return ParseInteger(text, value) && *value >= low && *value <= high;
}

bool ParseNonNegativeMs(const std::string& text, double high, double* value) {
  return ParseDecimal(text, value) && *value >= 0 && *value <= high;
}

// "N", "N-" or "N-M", numbers from 1.
bool ParseNumberRange(const std::string& text, NumberRange* range) {
  size_t dash = text.find('-');
  long long first = 0;
  long long last = 0;
  if (dash == std::string::npos) {
    if (!ParseRangedInteger(text, 1, INT64_MAX, &first)) return false;
    range->first = range->last = static_cast<uint64_t>(first);
    return true;
  }
  if (!ParseRangedInteger(text.substr(0, dash), 1, INT64_MAX, &first)) return false;
  std::string rest = TrimText(text.substr(dash + 1));
  if (rest.empty()) {
    last = INT64_MAX;
  } else if (!ParseRangedInteger(rest, first, INT64_MAX, &last)) {
    return false;
  }
  range->first = static_cast<uint64_t>(first);
  range->last = static_cast<uint64_t>(last);
  return true;
}

// Splits "BODY[@SEL]" into the body and the occurrence range (every occurrence without SEL).
bool SplitSelector(const std::string& item, std::string* body, NumberRange* range) {
  *range = NumberRange{1, UINT64_MAX};
  *body = item;
  size_t at = item.find('@');
  if (at == std::string::npos) return true;
  *body = TrimText(item.substr(0, at));
  return ParseNumberRange(TrimText(item.substr(at + 1)), range);
}

// One access point fault item: CODE[=VALUE][@SEL].
bool ParseApFaultItem(const std::string& item, ApFaultKind kind, SimOptions* options) {
  ApFault fault{kind, 0, 0, 1, UINT64_MAX};
  std::string body;
  NumberRange range{};
  if (!SplitSelector(item, &body, &range)) return false;
  fault.first = range.first;
  fault.last = range.last;
  size_t eq = body.find('=');
  std::string code_text = eq == std::string::npos ? body : body.substr(0, eq);
  long long code = 0;
  if (!ParseInteger(code_text, &code) || !IsApCode(code)) return false;
  fault.code = static_cast<uint8_t>(code);
  if (kind == kApFaultSilent) {
    if (eq != std::string::npos) return false;
  } else {
    if (eq == std::string::npos) return false;
    std::string value_text = body.substr(eq + 1);
    long long number = 0;
    switch (kind) {
      case kApFaultStatus:
        if (!ParseRangedInteger(value_text, 0, 255, &number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultShort:
        if (!ParseRangedInteger(value_text, 0, 21, &number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultGarbage:
        if (!ParseRangedInteger(value_text, 0, 64, &number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultDelay:
        if (!ParseNonNegativeMs(value_text, 60000, &fault.value)) return false;
        break;
      case kApFaultSilent:
        break;
    }
  }
  options->ap_faults.push_back(fault);
  return true;
}

// One late watch reply item: CODE=MS[@SEL].
bool ParseLateReplyItem(const std::string& item, SimOptions* options) {
  std::string body;
  NumberRange range{};
  if (!SplitSelector(item, &body, &range)) return false;
  size_t eq = body.find('=');
  if (eq == std::string::npos) return false;
  long long code = 0;
  double ms = 0;
  if (!ParseRangedInteger(body.substr(0, eq), 0, 255, &code) ||
      !ParseNonNegativeMs(body.substr(eq + 1), 60000, &ms))
    return false;
  options->late_replies.push_back({static_cast<uint8_t>(code), ms, range.first, range.last});
  return true;
}

// A write by name or code, as bits of 1 << WriteKind: "time", "tempoff", "heq1", "zone", "heq2",
// 0x50 (time and temperature offset), 0x51 (heq1), 0x52 (zone and heq2), "all".
bool ParseWriteKinds(const std::string& text, unsigned* bits) {
  long long code = 0;
  if (text == "time") *bits = kIgnoreTime;
  else if (text == "tempoff") *bits = kIgnoreTempoff;
  else if (text == "heq1") *bits = kIgnoreExtra1;
  else if (text == "zone") *bits = kIgnoreZone;
  else if (text == "heq2") *bits = kIgnoreHeq2;
  else if (text == "all") *bits = (1u << kWriteKindCount) - 1;
  else if (ParseInteger(text, &code) && code == 0x50) *bits = kIgnoreTime | kIgnoreTempoff;
  else if (ParseInteger(text, &code) && code == 0x51) *bits = kIgnoreExtra1;
  else if (ParseInteger(text, &code) && code == 0x52) *bits = kIgnoreZone | kIgnoreHeq2;
  else return false;
  return true;
}

bool ParseWriteReply(const std::string& text, WriteReply* reply) {
  if (text == "none") *reply = kWriteReplyNone;
  else if (text == "ack") *reply = kWriteReplyAck;
  else if (text == "block") *reply = kWriteReplyBlock;
  else return false;
  return true;
}

void SetWriteReply(unsigned kinds, WriteReply reply, SimOptions* options) {
  for (int kind = 0; kind < kWriteKindCount; ++kind)
    if (kinds & (1u << kind)) options->write_reply[kind] = reply;
}

// CODE=COUNT items for the watch's request codes.
bool ParseCodeCount(const std::string& item, int low_code, int high_code,
                    std::map<int, long long>* table) {
  size_t eq = item.find('=');
  if (eq == std::string::npos) return false;
  long long code = 0;
  long long count = 0;
  if (!ParseRangedInteger(item.substr(0, eq), low_code, high_code, &code)) return false;
  if (!ParseRangedInteger(item.substr(eq + 1), 0, INT32_MAX, &count)) return false;
  (*table)[static_cast<int>(code)] = count;
  return true;
}

// "G:L[:S]" with '*' for any; for kMemOrder "G:S:DIGITS".
bool ParseMemFaultItem(const std::string& item, MemFaultKind kind, SimOptions* options) {
  std::vector<std::string> parts = SplitText(item, ':');
  MemFault fault{kind, -1, -1, -1, {}};
  auto part_value = [](const std::string& text, long long low, long long high, int* out) {
    if (text == "*") {
      *out = -1;
      return true;
    }
    long long value = 0;
    if (!ParseRangedInteger(text, low, high, &value)) return false;
    *out = static_cast<int>(value);
    return true;
  };
  if (kind == kMemOrder) {
    if (parts.size() != 3) return false;
    if (!part_value(parts[0], 0, 5, &fault.group) || !part_value(parts[1], 1, 1000000, &fault.send))
      return false;
    if (parts[2].empty() || parts[2].size() > 8) return false;
    bool seen[8] = {};
    for (char c : parts[2]) {
      if (c < '0' || c > '7' || seen[c - '0']) return false;
      seen[c - '0'] = true;
      fault.order.push_back(c - '0');
    }
  } else {
    if (parts.size() != 2 && parts.size() != 3) return false;
    if (!part_value(parts[0], 0, 5, &fault.group) || !part_value(parts[1], 0, 7, &fault.line))
      return false;
    if (parts.size() == 3 && !part_value(parts[2], 1, 1000000, &fault.send)) return false;
  }
  options->mem_faults.push_back(fault);
  return true;
}

bool ParseBlock(const std::string& text, uint8_t block[19]) {
  std::vector<uint8_t> bytes;
  if (!ParseHexBytes(text, &bytes) || (bytes.size() != 18 && bytes.size() != 19)) return false;
  std::memcpy(block, bytes.data(), bytes.size());
  return true;
}

// Applies one option; value is empty for flags. Returns false with a message.
bool ApplyOption(const std::string& name, const std::string& value, bool has_value,
                 SimOptions* o, int depth, std::string* error);

struct OptionSpec {
  const char* name;
  bool takes_value;
};

const OptionSpec kOptionSpecs[] = {
    {"pty-link", true},       {"log", true},           {"log-time", false},
    {"ready", true},          {"max-seconds", true},   {"scenario", true},
    {"ap-status", true},      {"ap-silent", true},     {"ap-short", true},
    {"ap-delay-ms", true},    {"ap-garbage", true},    {"ap-data", true},
    {"vanish-after", true},   {"radio-to-watch-ms", true}, {"radio-to-pc-ms", true},
    {"sync-delay-ms", true},  {"queue-size", true},    {"no-sync", false},
    {"stop-after", true},     {"silent-first", true},  {"wrong-tag-first", true},
    {"write-ack", true},      {"write-reply", true},   {"late-reply", true},
    {"offset-ms", true},     {"offset-hours", true},
    {"rate-ppm", true},       {"process-delay-ms", true}, {"irq-err", true},
    {"no-sample", true},      {"subsec-flag", true},   {"extra0", true},
    {"extra1", true},         {"extra2", true},        {"extra3", true},
    {"extra4", true},         {"firmware-kind", true}, {"table-type", true},
    {"ignore-write", true},   {"no-readback", true},   {"memory-file", true},
    {"mem-gap-ms", true},     {"mem-drop", true},      {"mem-duplicate", true},
    {"mem-order", true},      {"mem-late", true},
};

const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& spec : kOptionSpecs)
    if (name == spec.name) return &spec;
  return nullptr;
}

bool ReadScenario(const std::string& path, SimOptions* o, int depth, std::string* error) {
  if (depth > 0) {
    *error = "--scenario: a scenario file may not include another one";
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    *error = "--scenario: cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number > 100000 || line.size() > 65536) {
      *error = "--scenario: " + path + " is too large";
      return false;
    }
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = TrimText(line);
    if (line.empty()) continue;
    size_t eq = line.find('=');
    std::string name = TrimText(eq == std::string::npos ? line : line.substr(0, eq));
    std::string value = eq == std::string::npos ? std::string() : TrimText(line.substr(eq + 1));
    if (name.rfind("--", 0) == 0) name.erase(0, 2);
    std::string item_error;
    if (!ApplyOption(name, value, eq != std::string::npos, o, depth + 1, &item_error)) {
      *error = path + ":" + std::to_string(number) + ": " + item_error;
      return false;
    }
  }
  return true;
}

bool ApplyOption(const std::string& name, const std::string& value, bool has_value,
                 SimOptions* o, int depth, std::string* error) {
  const OptionSpec* spec = FindOption(name);
  if (!spec) {
    *error = "unknown option --" + name;
    return false;
  }
  if (spec->takes_value && !has_value) {
    *error = "--" + name + " needs a value";
    return false;
  }
  bool flag_on = true;
  if (!spec->takes_value && has_value) {
    // A scenario file may spell a flag as name=1 or name=0.
    if (value == "1" || value == "true" || value == "yes" || value == "on") {
      flag_on = true;
    } else if (value == "0" || value == "false" || value == "no" || value == "off") {
      flag_on = false;
    } else {
      *error = "--" + name + " takes no value";
      return false;
    }
  }
  const std::string bad = "--" + name + ": bad value '" + value + "'";
  long long number = 0;
  auto each_item = [&](auto apply) {
    for (const std::string& item : SplitText(value, ',')) {
      if (item.empty() || !apply(item)) return false;
    }
    return true;
  };
  bool ok = true;
  if (name == "pty-link") {
    ok = !value.empty();
    o->pty_link = value;
  } else if (name == "log") {
    ok = !value.empty();
    o->log_path = value;
  } else if (name == "log-time") {
    o->log_time = flag_on;
  } else if (name == "ready") {
    ok = !value.empty();
    o->ready_path = value;
  } else if (name == "max-seconds") {
    ok = ParseDecimal(value, &o->max_seconds) && o->max_seconds > 0 && o->max_seconds <= 1e7;
  } else if (name == "scenario") {
    return ReadScenario(value, o, depth, error);
  } else if (name == "ap-status") {
    ok = each_item([&](const std::string& item) { return ParseApFaultItem(item, kApFaultStatus, o); });
  } else if (name == "ap-silent") {
    ok = each_item([&](const std::string& item) { return ParseApFaultItem(item, kApFaultSilent, o); });
  } else if (name == "ap-short") {
    ok = each_item([&](const std::string& item) { return ParseApFaultItem(item, kApFaultShort, o); });
  } else if (name == "ap-delay-ms") {
    ok = each_item([&](const std::string& item) { return ParseApFaultItem(item, kApFaultDelay, o); });
  } else if (name == "ap-garbage") {
    ok = each_item([&](const std::string& item) { return ParseApFaultItem(item, kApFaultGarbage, o); });
  } else if (name == "ap-data") {
    size_t eq = value.find('=');
    std::vector<uint8_t> bytes;
    ok = eq != std::string::npos && ParseInteger(value.substr(0, eq), &number) && IsApCode(number) &&
         number != 0x32 && number != 0x33 && ParseHexBytes(value.substr(eq + 1), &bytes);
    if (ok) o->ap_data[static_cast<int>(number)] = bytes;  // length checked against the table later
  } else if (name == "vanish-after") {
    ok = ParseRangedInteger(value, 1, INT64_MAX, &number);
    if (ok) o->vanish_after = static_cast<uint64_t>(number);
  } else if (name == "radio-to-watch-ms") {
    ok = ParseNonNegativeMs(value, 60000, &o->radio_to_watch_ms);
  } else if (name == "radio-to-pc-ms") {
    ok = ParseNonNegativeMs(value, 60000, &o->radio_to_pc_ms);
  } else if (name == "sync-delay-ms") {
    ok = ParseNonNegativeMs(value, 3600000, &o->sync_delay_ms);
  } else if (name == "queue-size") {
    ok = ParseRangedInteger(value, 1, 256, &number);
    o->queue_size = static_cast<int>(number);
  } else if (name == "no-sync") {
    o->no_sync = flag_on;
  } else if (name == "stop-after") {
    ok = ParseRangedInteger(value, 0, INT64_MAX, &o->stop_after);
  } else if (name == "silent-first") {
    ok = each_item([&](const std::string& item) { return ParseCodeCount(item, 0, 255, &o->silent_first); });
  } else if (name == "wrong-tag-first") {
    if (value.find('=') == std::string::npos) {
      ok = ParseRangedInteger(value, 0, INT32_MAX, &o->wrong_tag_all);
    } else {
      ok = each_item([&](const std::string& item) {
        return ParseCodeCount(item, 0x40, 0x44, &o->wrong_tag_per_code);
      });
    }
  } else if (name == "write-ack") {
    const unsigned every = (1u << kWriteKindCount) - 1;
    if (value == "auto") {
      SetWriteReply(every, kWriteReplyNone, o);
      SetWriteReply(kIgnoreTime | kIgnoreZone, kWriteReplyBlock, o);
    } else if (value == "all") {
      SetWriteReply(every, kWriteReplyBlock, o);
    } else if (value == "none") {
      SetWriteReply(every, kWriteReplyNone, o);
    } else {
      ok = false;
    }
  } else if (name == "write-reply") {
    ok = each_item([&](const std::string& item) {
      size_t eq = item.find('=');
      unsigned kinds = 0;
      WriteReply reply = kWriteReplyNone;
      if (eq == std::string::npos || !ParseWriteKinds(TrimText(item.substr(0, eq)), &kinds) ||
          !ParseWriteReply(TrimText(item.substr(eq + 1)), &reply))
        return false;
      SetWriteReply(kinds, reply, o);
      return true;
    });
  } else if (name == "late-reply") {
    ok = each_item([&](const std::string& item) { return ParseLateReplyItem(item, o); });
  } else if (name == "offset-ms") {
    ok = ParseDecimal(value, &o->offset_ms) && std::fabs(o->offset_ms) <= 1e10;
  } else if (name == "offset-hours") {
    ok = ParseDecimal(value, &o->offset_hours) && std::fabs(o->offset_hours) <= 1e5;
  } else if (name == "rate-ppm") {
    ok = ParseDecimal(value, &o->rate_ppm) && std::fabs(o->rate_ppm) <= 1e5;
  } else if (name == "process-delay-ms") {
    ok = ParseNonNegativeMs(value, 60000, &o->process_delay_ms);
  } else if (name == "irq-err") {
    ok = each_item([&](const std::string& item) {
      size_t eq = item.find('=');
      long long sample = 0;
      long long byte = 0;
      if (eq == std::string::npos) {
        if (!ParseRangedInteger(item, 0, 255, &byte)) return false;
      } else if (!ParseRangedInteger(item.substr(0, eq), 1, INT64_MAX, &sample) ||
                 !ParseRangedInteger(item.substr(eq + 1), 0, 255, &byte)) {
        return false;
      }
      o->irq_err.push_back({static_cast<uint64_t>(sample), static_cast<uint8_t>(byte)});
      return true;
    });
  } else if (name == "no-sample" || name == "subsec-flag") {
    std::vector<NumberRange>* list = name == "no-sample" ? &o->no_sample : &o->subsec_flag;
    ok = each_item([&](const std::string& item) {
      NumberRange range{};
      if (!ParseNumberRange(item, &range)) return false;
      list->push_back(range);
      return true;
    });
  } else if (name.size() == 6 && name.rfind("extra", 0) == 0 && name[5] >= '0' && name[5] <= '4') {
    ok = ParseBlock(value, o->blocks[name[5] - '0']);
  } else if (name == "firmware-kind") {
    // "other": any kind but the extended firmware's 0xCC.
    if (value == "other") number = 0x20;
    else ok = ParseRangedInteger(value, 0, 255, &number);
    o->firmware_kind = static_cast<uint8_t>(number);
    o->firmware_kind_given = true;
  } else if (name == "table-type") {
    ok = ParseRangedInteger(value, 1, 2, &number);
    o->table_type = static_cast<int>(number);
  } else if (name == "ignore-write") {
    ok = each_item([&](const std::string& item) {
      unsigned kinds = 0;
      if (!ParseWriteKinds(item, &kinds)) return false;
      o->ignore_writes |= kinds;
      return true;
    });
  } else if (name == "no-readback") {
    ok = each_item([&](const std::string& item) {
      long long code = 0;
      if (!ParseRangedInteger(item, 0x40, 0x42, &code)) return false;
      o->no_readback |= 1u << (code - 0x40);
      return true;
    });
  } else if (name == "memory-file") {
    ok = !value.empty();
    o->memory_file = value;
  } else if (name == "mem-gap-ms") {
    ok = ParseNonNegativeMs(value, 10000, &o->mem_gap_ms);
  } else if (name == "mem-drop" || name == "mem-duplicate" || name == "mem-order" ||
             name == "mem-late") {
    MemFaultKind kind = name == "mem-drop" ? kMemDrop
                        : name == "mem-duplicate" ? kMemDuplicate
                        : name == "mem-order" ? kMemOrder : kMemLate;
    ok = each_item([&](const std::string& item) { return ParseMemFaultItem(item, kind, o); });
  }
  if (!ok) *error = bad;
  return ok;
}

// Reply data lengths of the command table, for checking --ap-data.
int TableReplyLength(int code) {
  switch (code) {
    case 0x00: case 0x01: case 0x05: case 0x32: case 0x41: case 0x48: return 1;
    case 0x03: case 0x04: case 0x08: return 4;
    case 0x33: return 19;
    default: return 0;
  }
}

}  // namespace

bool ParseSimOptions(int argc, char** argv, SimOptions* options, std::string* error) {
  std::memcpy(options->blocks, kDefaultBlocks, sizeof kDefaultBlocks);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0 || arg.size() < 3) {
      *error = "unexpected argument '" + arg + "'";
      return false;
    }
    std::string name = arg.substr(2);
    std::string value;
    bool has_value = false;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.erase(eq);
      has_value = true;
    } else {
      const OptionSpec* spec = FindOption(name);
      if (spec && spec->takes_value) {
        if (i + 1 >= argc) {
          *error = "--" + name + " needs a value";
          return false;
        }
        value = argv[++i];
        has_value = true;
      }
    }
    if (!ApplyOption(name, value, has_value, options, 0, error)) return false;
  }
  for (const auto& entry : options->ap_data) {
    if (static_cast<int>(entry.second.size()) != TableReplyLength(entry.first)) {
      *error = "--ap-data: command " + std::to_string(entry.first) + " takes exactly " +
               std::to_string(TableReplyLength(entry.first)) + " reply data bytes";
      return false;
    }
  }
  if (options->firmware_kind_given) options->blocks[3][12] = options->firmware_kind;
  if (options->table_type == 1) options->blocks[3][13] &= static_cast<uint8_t>(~0x10);
  if (options->table_type == 2) options->blocks[3][13] |= 0x10;
  for (int k = 0; k < 5; ++k) options->blocks[k][18] = kBlockTags[k];
  return true;
}
