// The 48 lines start as a pattern in which a misplaced byte shows (bytes 0-1 the line's index,
// then a count), and --memory-file overwrites them. The faults pick a group of eight lines (the
// lines one 0x05 request asks for), a line in it and the how-many-th send of that group in the
// link session.
#include "memory_lines.h"

#include <algorithm>
#include <cstring>

#include "text_util.h"

namespace {

uint8_t g_lines[kMemoryLineCount][kMemoryLineSize];
std::vector<MemFault> g_faults;
int g_sends[kMemoryLineCount / kLinesPerRequest];
std::vector<uint16_t> g_late;  // copies that go out with the next 0x05 request

bool Matches(const MemFault& fault, int group, int line, int send) {
  return (fault.group < 0 || fault.group == group) && (fault.line < 0 || fault.line == line) &&
         (fault.send < 0 || fault.send == send);
}

// Line index from a printed address "1800" (the dump shows index * 16 + 0x8000).
bool AddressToSlot(long long address, int& slot) {
  long long index = ((address + 0x8000) & 0xFFFF) / kMemoryLineSize;
  if ((address & 0xF) != 0 || index < kFirstMemoryLine ||
      index >= kFirstMemoryLine + kMemoryLineCount)
    return false;
  slot = static_cast<int>(index - kFirstMemoryLine);
  return true;
}

bool LoadMemoryFile(const std::string& path, std::string& why) {
  size_t position = 0;  // byte offset into the 768 bytes
  auto loadLine = [&](int lineNumber, std::string& text, std::string& lineWhy) {
    std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    size_t colon = text.find(':');
    if (colon != std::string::npos) {
      long long address = 0;
      int slot = 0;
      if (!ParseInteger("0x" + TrimText(text.substr(0, colon)), address) ||
          !AddressToSlot(address, slot)) {
        lineWhy = where + "bad address (expected 1800..1af0)";
        return false;
      }
      position = static_cast<size_t>(slot) * kMemoryLineSize;
      text.erase(0, colon + 1);
    }
    std::vector<uint8_t> bytes;
    for (const std::string& word : SplitText(TrimText(text), ' ')) {
      if (word.empty()) continue;
      std::vector<uint8_t> one;
      if (!ParseHexBytes(word, one)) {
        lineWhy = where + "bad hex byte '" + word + "'";
        return false;
      }
      bytes.insert(bytes.end(), one.begin(), one.end());
    }
    if (position + bytes.size() > sizeof g_lines) {
      lineWhy = where + "more than 768 bytes";
      return false;
    }
    if (!bytes.empty()) std::memcpy(&g_lines[0][0] + position, bytes.data(), bytes.size());
    position += bytes.size();
    return true;
  };
  return ReadTextLines("--memory-file", path, loadLine, why);
}

}  // namespace

bool MemoryInit(const SimOptions& options, std::string& why) {
  for (int slot = 0; slot < kMemoryLineCount; ++slot) {
    uint16_t index = static_cast<uint16_t>(kFirstMemoryLine + slot);
    g_lines[slot][0] = static_cast<uint8_t>(index >> 8);
    g_lines[slot][1] = static_cast<uint8_t>(index);
    for (int j = 2; j < kMemoryLineSize; ++j)
      g_lines[slot][j] = static_cast<uint8_t>(kMemoryLineSize * slot + j);
  }
  g_faults = options.memFaults;
  MemorySessionReset();
  return options.memoryFile.empty() || LoadMemoryFile(options.memoryFile, why);
}

void MemoryLine(uint16_t index, uint8_t out[kMemoryLineSize]) {
  if (index >= kFirstMemoryLine && index < kFirstMemoryLine + kMemoryLineCount)
    std::memcpy(out, g_lines[index - kFirstMemoryLine], kMemoryLineSize);
  else
    std::memset(out, 0, kMemoryLineSize);
}

void MemorySessionReset() {
  std::memset(g_sends, 0, sizeof g_sends);
  g_late.clear();
}

std::vector<uint16_t> MemoryPlanReplies(const uint8_t request[kPacketSize]) {
  uint16_t first = static_cast<uint16_t>(request[1] << 8 | request[2]);
  uint16_t asked[kLinesPerRequest];
  for (int i = 0; i < kLinesPerRequest; ++i)
    asked[i] = static_cast<uint16_t>(request[3 + 2 * i] << 8 | request[4 + 2 * i]);

  std::vector<uint16_t> late = std::move(g_late);
  g_late.clear();

  // The faults apply to the six groups of the dump only.
  int group = -1;
  int send = 0;
  if (first >= kFirstMemoryLine && first < kFirstMemoryLine + kMemoryLineCount &&
      (first - kFirstMemoryLine) % kLinesPerRequest == 0) {
    group = (first - kFirstMemoryLine) / kLinesPerRequest;
    send = ++g_sends[group];
  }

  std::vector<int> order;  // positions 0..7 in the request
  if (group >= 0) {
    for (const MemFault& fault : g_faults) {
      if (fault.kind == kMemOrder && Matches(fault, group, -1, send)) {
        order = fault.order;
        break;
      }
    }
  }
  for (int i = 0; i < kLinesPerRequest; ++i)
    if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);

  std::vector<uint16_t> plan;
  for (int line : order) {
    bool drop = false;
    bool duplicate = false;
    if (group >= 0) {
      for (const MemFault& fault : g_faults) {
        if (!Matches(fault, group, line, send)) continue;
        if (fault.kind == kMemDrop) drop = true;
        if (fault.kind == kMemDuplicate) duplicate = true;
        if (fault.kind == kMemLate) g_late.push_back(asked[line]);
      }
    }
    if (!drop) plan.push_back(asked[line]);
    if (duplicate) plan.push_back(asked[line]);
  }
  // The previous request's late lines arrive among this request's, after the first reply.
  plan.insert(plan.begin() + (plan.empty() ? 0 : 1), late.begin(), late.end());
  return plan;
}
