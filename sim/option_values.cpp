// The values of orv2sim's options: numbers within bounds, occurrence selectors, and the items of
// the fault lists, each added to the settings.
#include "option_values.h"

#include <cstring>

#include "command_table.h"
#include "text_util.h"

namespace {

bool ParseNonNegativeMs(const std::string& text, double high, double& value) {
  // A decimal in 0..high, with no negative value.
  return ParseDecimal(text, value) && value >= 0 && value <= high;
}

// Splits "BODY[SEL]" into the body and the occurrence range (every occurrence without SEL).
bool SplitSelector(const std::string& item, std::string& body, NumberRange& range) {
  // Without '@', the item applies to every occurrence (1..UINT64_MAX) and the body stays
  // untrimmed. For example, "0x50=3@2-4" gives body "0x50=3" and occurrences 2..4.
  range = NumberRange{1, UINT64_MAX};
  body = item;
  size_t at = item.find('@');
  if (at == std::string::npos) return true;
  body = TrimText(item.substr(0, at));
  return ParseNumberRange(TrimText(item.substr(at + 1)), range);
}

}  // namespace

bool IsApCode(long long code) {
  // Must fit in a byte and appear in the command table.
  return code >= 0 && code <= 0xFF && FindApCommand(static_cast<int>(code)) != nullptr;
}

bool ParseRangedInteger(const std::string& text, long long low, long long high, long long& value) {
  return ParseInteger(text, value) && value >= low && value <= high;
}

// Takes "N", "N-" or "N-M", with N at least 1 and M not below N; "N-" runs to INT64_MAX. For
// example, "3-" gives 3..INT64_MAX and "4-2" fails.
bool ParseNumberRange(const std::string& text, NumberRange& range) {
  size_t dash = text.find('-');
  long long first = 0;
  long long last = 0;
  if (dash == std::string::npos) {
    if (!ParseRangedInteger(text, 1, INT64_MAX, first)) return false;
    range.first = range.last = static_cast<uint64_t>(first);
    return true;
  }
  if (!ParseRangedInteger(text.substr(0, dash), 1, INT64_MAX, first)) return false;
  std::string rest = TrimText(text.substr(dash + 1));
  if (rest.empty()) {
    last = INT64_MAX;
  } else if (!ParseRangedInteger(rest, first, INT64_MAX, last)) {
    return false;
  }
  range.first = static_cast<uint64_t>(first);
  range.last = static_cast<uint64_t>(last);
  return true;
}

bool ParseApFaultItem(const std::string& item, ApFaultKind kind, SimOptions& options) {
  // Takes "CODE[=VALUE][@SEL]", where CODE is a command code or "any"; code stays 0 for "any". The
  // silent kind refuses a value, and every other kind needs one: status 0..255, short 0..21,
  // garbage 0..64, delay 0..60000 ms.
  ApFault fault{kind, 0, false, 0, 1, UINT64_MAX};
  std::string body;
  NumberRange range{};
  if (!SplitSelector(item, body, range)) return false;
  fault.first = range.first;
  fault.last = range.last;
  size_t eq = body.find('=');
  std::string codeText = eq == std::string::npos ? body : body.substr(0, eq);
  long long code = 0;
  fault.anyCode = TrimText(codeText) == "any";
  if (!fault.anyCode && (!ParseInteger(codeText, code) || !IsApCode(code))) return false;
  fault.code = static_cast<uint8_t>(code);
  if (kind == kApFaultSilent) {
    if (eq != std::string::npos) return false;
  } else {
    if (eq == std::string::npos) return false;
    std::string valueText = body.substr(eq + 1);
    long long number = 0;
    switch (kind) {
      case kApFaultStatus:
        if (!ParseRangedInteger(valueText, 0, 255, number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultShort:
        if (!ParseRangedInteger(valueText, 0, 21, number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultGarbage:
        if (!ParseRangedInteger(valueText, 0, 64, number)) return false;
        fault.value = static_cast<double>(number);
        break;
      case kApFaultDelay:
        if (!ParseNonNegativeMs(valueText, 60000, fault.value)) return false;
        break;
      case kApFaultSilent: break;
    }
  }
  options.apFaults.push_back(fault);
  return true;
}

// Takes "CODE=MS[@SEL]"; the code is only checked to be a byte, not looked up in the command
// table.
bool ParseLateReplyItem(const std::string& item, SimOptions& options) {
  std::string body;
  NumberRange range{};
  if (!SplitSelector(item, body, range)) return false;
  size_t eq = body.find('=');
  if (eq == std::string::npos) return false;
  long long code = 0;
  double ms = 0;
  if (!ParseRangedInteger(body.substr(0, eq), 0, 255, code) ||
      !ParseNonNegativeMs(body.substr(eq + 1), 60000, ms))
    return false;
  options.lateReplies.push_back({static_cast<uint8_t>(code), ms, range.first, range.last});
  return true;
}

bool ParseWriteKinds(const std::string& text, unsigned& bits) {
  long long code = 0;
  // Each name selects one write kind and "all" selects the low kWriteKindCount bits. A number
  // equal to a write command code selects what that code writes: 0x50 time and tempoff, 0x51 heq1,
  // 0x52 zone and heq2.
  if (text == "time")
    bits = kIgnoreTime;
  else if (text == "tempoff")
    bits = kIgnoreTempoff;
  else if (text == "heq1")
    bits = kIgnoreExtra1;
  else if (text == "zone")
    bits = kIgnoreZone;
  else if (text == "heq2")
    bits = kIgnoreHeq2;
  else if (text == "all")
    bits = (1u << kWriteKindCount) - 1;
  else if (ParseInteger(text, code) && code == 0x50)
    bits = kIgnoreTime | kIgnoreTempoff;
  else if (ParseInteger(text, code) && code == 0x51)
    bits = kIgnoreExtra1;
  else if (ParseInteger(text, code) && code == 0x52)
    bits = kIgnoreZone | kIgnoreHeq2;
  else
    return false;
  return true;
}

bool ParseWriteReply(const std::string& text, WriteReply& reply) {
  if (text == "none")
    reply = kWriteReplyNone;
  else if (text == "ack")
    reply = kWriteReplyAck;
  else if (text == "block")
    reply = kWriteReplyBlock;
  else
    return false;
  return true;
}

void SetWriteReply(unsigned kinds, WriteReply reply, SimOptions& options) {
  // Only the selected kinds change; the others keep their earlier reply.
  for (int kind = 0; kind < kWriteKindCount; ++kind)
    if (kinds & (1u << kind)) options.writeReply[kind] = reply;
}

bool ParseCodeCount(const std::string& item, int lowCode, int highCode,
                    std::map<int, long long>& table) {
  // Takes "CODE=COUNT", with the count in 0..INT32_MAX. A repeated code replaces the earlier count
  // in the map.
  size_t eq = item.find('=');
  if (eq == std::string::npos) return false;
  long long code = 0;
  long long count = 0;
  if (!ParseRangedInteger(item.substr(0, eq), lowCode, highCode, code)) return false;
  if (!ParseRangedInteger(item.substr(eq + 1), 0, INT32_MAX, count)) return false;
  table[static_cast<int>(code)] = count;
  return true;
}

bool ParseSilentFirstItem(const std::string& item, SimOptions& options) {
  return ParseCodeCount(item, 0, 255, options.silentFirst);
}

bool ParseMemFaultItem(const std::string& item, MemFaultKind kind, SimOptions& options) {
  std::vector<std::string> parts = SplitText(item, ':');
  // Fields left at -1 match anything in Matches, and "*" gives -1 as well.
  MemFault fault{kind, -1, -1, -1, {}};
  auto partValue = [](const std::string& text, long long low, long long high, int& out) {
    if (text == "*") {
      out = -1;
      return true;
    }
    long long value = 0;
    if (!ParseRangedInteger(text, low, high, value)) return false;
    out = static_cast<int>(value);
    return true;
  };
  // An order fault is "GROUP:SEND:DIGITS", with up to eight distinct positions 0..7. For example,
  // "2:1:70" answers group 2's first send with positions 7 and 0 first; MemoryPlanReplies appends
  // the missing positions in index order.
  if (kind == kMemOrder) {
    if (parts.size() != 3) return false;
    if (!partValue(parts[0], 0, 5, fault.group) || !partValue(parts[1], 1, 1000000, fault.send))
      return false;
    if (parts[2].empty() || parts[2].size() > 8) return false;
    bool seen[8] = {};
    for (char c : parts[2]) {
      if (c < '0' || c > '7' || seen[c - '0']) return false;
      seen[c - '0'] = true;
      fault.order.push_back(c - '0');
    }
  } else {
    // Other kinds take "GROUP:LINE[:SEND]"; without SEND the fault applies to every send of the
    // group.
    if (parts.size() != 2 && parts.size() != 3) return false;
    if (!partValue(parts[0], 0, 5, fault.group) || !partValue(parts[1], 0, 7, fault.line))
      return false;
    if (parts.size() == 3 && !partValue(parts[2], 1, 1000000, fault.send)) return false;
  }
  options.memFaults.push_back(fault);
  return true;
}

bool ParseBlock(const std::string& text, uint8_t block[kPacketSize]) {
  std::vector<uint8_t> bytes;
  // The block may be kPacketSize bytes or one fewer; with one fewer, the block's last byte keeps
  // its earlier value.
  if (!ParseHexBytes(text, bytes) ||
      (bytes.size() != kPacketSize - 1 && bytes.size() != kPacketSize))
    return false;
  std::memcpy(block, bytes.data(), bytes.size());
  return true;
}
