// The watch's side of a link session: a request is heard only in sync mode and after the radio
// delay; its replies reach the access point's queue after the return delay. Holds the blocks
// extra0..extra4 with the copy of extra1 and extra2 in flash, and the session's counts the faults
// select by.
#include "watch.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "access_point.h"
#include "event_log.h"
#include "memory_lines.h"
#include "protocol.h"
#include "scheduler.h"
#include "watch_clock.h"

namespace {

// Holds its own copy of the 19 bytes, so a timer's lambda can carry them by value after the
// caller's buffer is gone.
struct Packet {
  uint8_t bytes[kPacketSize];
};

// A field of a block write: stored when the write's mask has its bit.
struct MaskedField {
  uint8_t mask;
  // The same offset in the write and in the block, so a field is copied position for position.
  int position;
  int length;
};

// Bytes 2 to 16 of block extra1: a 2-byte offset, three 4-byte values and a 1-byte flag, matching
// what LogHeqFields decodes.
const MaskedField kHeq1Fields[] = {{kMaskHeqTempOffset, 2, 2},
                                   {kMaskHeqA, 4, 4},
                                   {kMaskHeqB, 8, 4},
                                   {kMaskHeqC, 12, 4},
                                   {kMaskInhibition, 16, 1}};
const MaskedField kZoneFields[] = {
    {kMaskZoneOffset, 1, 1}, {kMaskZoneRow, 2, 1}, {kMaskDstCode, 3, 1}};
const MaskedField kHeq2Fields[] = {{kMaskT2b, 12, 2}, {kMaskT2a5, 14, 2}, {kMaskTcFlags, 16, 1}};

// Positions in a time sample reply and a time write.
constexpr int kSampleMarkerByte = 1;
constexpr int kSampleIrqErrByte = 18;
constexpr int kSubsecondStandard = 8;   // where the standard firmware puts the sub-second count
constexpr int kSubsecondExtended = 14;  // where the extended firmware puts it
constexpr int kTempOffsetByte = 6;

SimOptions g_options;
// Block k is the reply to 0x40 + k. Byte 0 is replaced by the request code when it is sent.
uint8_t g_blocks[kBlockCount][kPacketSize];
// Written by the flash action and copied back into extra1 and extra2 by the reset action.
uint8_t g_flash[2][kPacketSize];  // extra1 and extra2 as stored in flash

// Each timer captures the session current when it was scheduled. Arrive and JoinSync drop any
// whose session is no longer this one.
uint32_t g_session = 0;
bool g_linkUp = false;
bool g_inSync = false;

// Counts of the current link session.
uint64_t g_heard = 0;
uint64_t g_samples = 0;
uint64_t g_blockReads[kBlockCount];
std::map<int, uint64_t> g_codeCounts;
// Only AnswerBlockRead reads this, for --no-readback. A write marks its block even when it is
// ignored.
unsigned g_writtenBlocks = 0;  // bit k: block extra<k> was written
// Set by Arrive before each handler runs. It must be reset for every request, or one late reply
// would delay the next request's replies too.
int64_t g_lateNs = 0;          // extra return delay for the replies to the request being handled

// All multi-byte fields are little-endian.
int16_t Signed16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }
uint16_t Unsigned16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
int32_t Signed32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

void LogTruth(int64_t realNs) { LogLine("TRUTH %.3f", TruthMs(realNs)); }

// The reply reaches the access point's queue at whenNs.
void ReplyAt(int64_t whenNs, const uint8_t bytes[kPacketSize]) {
  Packet packet;
  std::memcpy(packet.bytes, bytes, kPacketSize);
  uint32_t session = g_session;
  if (!ScheduleAt(whenNs, [session, packet] { ApDeliverWatchReply(session, packet.bytes); }))
    LogLine("EVENT dropped-reply 0x%02x timers-full", bytes[0]);
}

int64_t BackDelayNs() { return MsToNs(g_options.radioToPcMs) + g_lateNs; }

// The extra delay --late-reply sets for the seen-th request with this code in the session.
double LateReplyMs(uint8_t code, uint64_t seen) {
  double ms = 0;
  for (const LateReply& late : g_options.lateReplies)
    if (late.code == code && seen >= late.first && seen <= late.last) ms = late.ms;
  return ms;
}

bool InRanges(const std::vector<NumberRange>& ranges, uint64_t number) {
  for (const NumberRange& range : ranges)
    if (number >= range.first && number <= range.last) return true;
  return false;
}

// An entry with sample 0 applies to every sample. An entry naming this sample overrides it. Among
// duplicates of either kind, the later entry wins.
uint8_t IrqErrFor(uint64_t sample) {
  uint8_t fallback = 0;
  uint8_t own = 0;
  bool hasOwn = false;
  for (const SampleValue& entry : g_options.irqErr) {
    if (entry.sample == 0) fallback = entry.value;
    if (entry.sample == sample) {
      own = entry.value;
      hasOwn = true;
    }
  }
  return hasOwn ? own : fallback;
}

// count is the fraction of the second in 1/32768 units: nanos 250000000 gives 8192, and the decoy
// is 8192 + 16384 = 24576. The flag is ORed in after the decoy is computed, so the decoy never
// carries it.
void AnswerTime(int64_t nowNs) {
  uint64_t sample = ++g_samples;
  int64_t real = RealtimeNowNs();
  CalendarTime reading = NaiveToCalendar(WatchNs(real));
  uint16_t count = static_cast<uint16_t>(reading.nanos * kSubsecondsPerSecond / 1000000000);
  // Half a second away: a reader that takes the wrong position is off by about 500 ms.
  uint16_t decoy = static_cast<uint16_t>((count + kSubsecondsPerSecond / 2) % kSubsecondsPerSecond);
  if (InRanges(g_options.subsecFlag, sample)) count |= kSubsecondFlag;
  // Block extra3 decides which of the two positions is real. A write cannot change that block, so
  // the choice holds for the whole run.
  bool extended = g_blocks[3][kFirmwareKindByte] == kExtendedFirmware;
  int position = extended ? kSubsecondExtended : kSubsecondStandard;
  int other = extended ? kSubsecondStandard : kSubsecondExtended;

  uint8_t reply[kPacketSize] = {};
  reply[0] = kReqGetTime;
  reply[kSampleMarkerByte] = InRanges(g_options.noSample, sample) ? kNoSampleMarker : 0x00;
  reply[2] = static_cast<uint8_t>(reading.minute);
  reply[3] = static_cast<uint8_t>(reading.second);
  reply[4] = static_cast<uint8_t>(reading.hour);
  reply[5] = static_cast<uint8_t>(reading.day);
  reply[6] = static_cast<uint8_t>(reading.month);
  // Only the year within the century fits in one byte.
  reply[7] = static_cast<uint8_t>(reading.year - 2000);
  reply[position] = static_cast<uint8_t>(count);
  reply[position + 1] = static_cast<uint8_t>(count >> 8);
  reply[other] = static_cast<uint8_t>(decoy);
  reply[other + 1] = static_cast<uint8_t>(decoy >> 8);
  reply[kSampleIrqErrByte] = IrqErrFor(sample);
  LogTruth(real);
  ReplyAt(nowNs + BackDelayNs(), reply);
}

// The replies follow the plan's order, spaced memGapMs apart. The line index sits big-endian in
// bytes 1 and 2, and MemoryLine fills from byte 3.
void AnswerMemory(const uint8_t* request, int64_t nowNs) {
  std::vector<uint16_t> plan = MemoryPlanReplies(request);
  int64_t when = nowNs + BackDelayNs();
  int64_t gap = MsToNs(g_options.memGapMs);
  for (uint16_t index : plan) {
    uint8_t reply[kPacketSize] = {};
    reply[0] = kReqReadMemory;
    reply[1] = static_cast<uint8_t>(index >> 8);
    reply[2] = static_cast<uint8_t>(index);
    MemoryLine(index, reply + 3);
    ReplyAt(when, reply);
    when += gap;
  }
}

// Silent only when --no-readback names this block and the block was written in this session. The
// read count grows only for replies actually sent. The first `wrong` of them get byte 18 with its
// low bit flipped. A per-code setting overrides the one for all codes.
void AnswerBlockRead(int block, int64_t nowNs) {
  uint8_t code = static_cast<uint8_t>(kReqGetExtra0 + block);
  if ((g_options.noReadback & (1u << block)) && (g_writtenBlocks & (1u << block))) {
    LogLine("EVENT silent 0x%02x no-readback", code);
    return;
  }
  uint8_t reply[kPacketSize];
  std::memcpy(reply, g_blocks[block], kPacketSize);
  reply[0] = code;
  uint64_t reads = ++g_blockReads[block];
  auto own = g_options.wrongTagPerCode.find(code);
  long long wrong = own != g_options.wrongTagPerCode.end() ? own->second : g_options.wrongTagAll;
  if (static_cast<long long>(reads) <= wrong) reply[kTagByte] ^= 0x01;
  ReplyAt(nowNs + BackDelayNs(), reply);
}

// The kinds a write of this code carries with this mask (bits 1 << WriteKind); with no field
// selected, every kind the code can carry.
unsigned WriteKindsOf(uint8_t code, uint8_t mask, bool& selectedAny) {
  unsigned kinds = 0;
  unsigned possible = 0;
  switch (code) {
    case kReqSetExtra0:
      possible = kIgnoreTime | kIgnoreTempoff;
      if (mask & kMaskTime) kinds |= kIgnoreTime;
      if (mask & kMaskTempOffset) kinds |= kIgnoreTempoff;
      break;
    case kReqSetExtra1:
      possible = kIgnoreExtra1;
      if (mask & kMaskHeq1) kinds |= kIgnoreExtra1;
      break;
    case kReqSetExtra2:
      possible = kIgnoreZone | kIgnoreHeq2;
      if (mask & kMaskZone) kinds |= kIgnoreZone;
      if (mask & kMaskHeq2) kinds |= kIgnoreHeq2;
      break;
    default: break;
  }
  selectedAny = kinds != 0;
  return kinds != 0 ? kinds : possible;
}

// A write gets the strongest reply of the kinds it carries; a write that selects no field gets
// the weakest reply of its code's kinds (so it is answered only when all of them are).
WriteReply WriteReplyFor(uint8_t code, uint8_t mask) {
  bool selectedAny = false;
  unsigned kinds = WriteKindsOf(code, mask, selectedAny);
  WriteReply result = selectedAny ? kWriteReplyNone : kWriteReplyBlock;
  for (int kind = 0; kind < kWriteKindCount; ++kind) {
    if (!(kinds & (1u << kind))) continue;
    WriteReply reply = g_options.writeReply[kind];
    result = selectedAny ? std::max(result, reply) : std::min(result, reply);
  }
  return result;
}

// Answers a write as --write-reply says: nothing, an acknowledgement (the write's code in byte 0,
// its mask in byte 17, no tag), or the block after the write with its tag.
void AnswerWrite(uint8_t code, uint8_t mask, int block, int64_t whenNs) {
  uint8_t reply[kPacketSize] = {};
  switch (WriteReplyFor(code, mask)) {
    case kWriteReplyNone: return;
    case kWriteReplyAck: reply[kMaskByte] = mask; break;
    case kWriteReplyBlock: std::memcpy(reply, g_blocks[block], kPacketSize); break;
  }
  reply[0] = code;
  ReplyAt(whenNs, reply);
}

const char* IgnoredSuffix(unsigned ignoreBit) {
  return (g_options.ignoreWrites & ignoreBit) ? " ignored" : "";
}

// Sets the clock from a time write; mask 0x08 takes the time of day, 0x10 the date.
void ApplyTime(CalendarTime sent, uint8_t mask) {
  int64_t real = RealtimeNowNs();
  CalendarTime now = NaiveToCalendar(WatchNs(real));
  CalendarTime result = now;
  if (mask & kMaskTimeOfDay) {
    result.hour = sent.hour;
    result.minute = sent.minute;
    result.second = sent.second;
    result.nanos = sent.nanos;
  }
  if (mask & kMaskDate) {
    result.year = sent.year;
    result.month = sent.month;
    result.day = sent.day;
  }
  int64_t naive = 0;
  if (!CalendarToNaive(result, naive)) {
    LogLine("EVENT set-time-invalid combined with the watch's own reading");
    return;
  }
  ClockSet(real, naive);
  LogLine("EVENT clock-set %04d-%02d-%02d %02d:%02d:%02d.%06lld", result.year, result.month,
          result.day, result.hour, result.minute, result.second,
          static_cast<long long>(result.nanos / 1000));
  LogTruth(real);
}

// The sub-second count is in bytes 8 and 9, then hour, minute, second and day in bytes 10 to 13,
// the full year in 14 and 15, and the month in byte 16. Example: count 16384 gives nanos
// 500000000.
void HandleTimeWrite(const uint8_t* request, uint8_t mask, int64_t nowNs) {
  CalendarTime sent{};
  uint16_t count = Unsigned16(request + 8);
  sent.hour = request[10];
  sent.minute = request[11];
  sent.second = request[12];
  sent.day = request[13];
  sent.year = Unsigned16(request + 14);
  sent.month = request[16];
  sent.nanos = static_cast<int64_t>(count) * 1000000000 / kSubsecondsPerSecond;
  LogLine("EVENT set-time %04d-%02d-%02d %02d:%02d:%02d sub=%u (%.3f ms) mask=0x%02x%s", sent.year,
          sent.month, sent.day, sent.hour, sent.minute, sent.second, count,
          static_cast<double>(count) * 1000.0 / kSubsecondsPerSecond, mask,
          IgnoredSuffix(kIgnoreTime));
  // Check the parts the mask selects (a date needs a time of day to be checked with).
  CalendarTime check = sent;
  // The unselected parts are replaced with fixed valid values, so only what the mask selects can
  // make the write invalid.
  if (!(mask & kMaskTimeOfDay)) {
    check.hour = check.minute = check.second = 0;
    check.nanos = 0;
  }
  if (!(mask & kMaskDate)) {
    check.year = 2000;
    check.month = 1;
    check.day = 1;
  }
  int64_t ignoredNs = 0;
  // A count of 32768 or more is invalid even when the calendar fields are fine.
  bool valid = count < kSubsecondsPerSecond && CalendarToNaive(check, ignoredNs);
  if (!valid) LogLine("EVENT set-time-invalid");
  // The reply is timed from applyAt in every case, even when the write is invalid or ignored. When
  // the delay is not positive or the timer table is full, the clock is set at once.
  int64_t applyAt = nowNs + MsToNs(g_options.processDelayMs);
  if (valid && !(g_options.ignoreWrites & kIgnoreTime)) {
    if (applyAt <= nowNs || !ScheduleAt(applyAt, [sent, mask] { ApplyTime(sent, mask); }))
      ApplyTime(sent, mask);
  }
  AnswerWrite(kReqSetExtra0, mask, 0, applyAt + BackDelayNs());
}

// The temperature offset is stored before the time is handled, and the function returns after
// that. Either way the write gets exactly one reply.
void HandleWrite0(const uint8_t* request, int64_t nowNs) {
  uint8_t mask = request[kMaskByte];
  g_writtenBlocks |= 1u;
  if (mask & kMaskTempOffset) {
    LogLine("EVENT tempoff %d%s", Signed16(request + kTempOffsetByte),
            IgnoredSuffix(kIgnoreTempoff));
    if (!(g_options.ignoreWrites & kIgnoreTempoff))
      std::memcpy(g_blocks[0] + kTempOffsetByte, request + kTempOffsetByte, 2);
  }
  if (mask & kMaskTime) {
    HandleTimeWrite(request, mask, nowNs);
    return;  // answered after the clock was set
  }
  if (!(mask & kMaskTempOffset))
    LogLine("EVENT write-empty 0x%02x mask=0x%02x", kReqSetExtra0, mask);
  AnswerWrite(kReqSetExtra0, mask, 0, nowNs + BackDelayNs());
}

void LogHeqFields(const char* event, const uint8_t* request, uint8_t mask, const char* suffix) {
  LogLine(
      "EVENT %s heq_temp_offset=%d heq_a=%d heq_b=%d heq_c=%d inhibition_correction=%d "
      "mask=0x%02x%s",
      event, Signed16(request + 2), Signed32(request + 4), Signed32(request + 8),
      Signed32(request + 12), static_cast<int8_t>(request[16]), mask, suffix);
}

// Copies the fields the mask selects from the write into the block.
template <size_t N>
void StoreFields(const MaskedField (&fields)[N], const uint8_t* write, uint8_t mask,
                 uint8_t* block) {
  for (const MaskedField& field : fields)
    if (mask & field.mask)
      std::memcpy(block + field.position, write + field.position, field.length);
}

// Logged whatever the mask is. A mask that selects no extra1 field stores nothing, yet it still
// gets the reply WriteReplyFor chooses.
void HandleWrite1(const uint8_t* request, int64_t nowNs) {
  uint8_t mask = request[kMaskByte];
  g_writtenBlocks |= 2u;
  LogHeqFields("extra1", request, mask, IgnoredSuffix(kIgnoreExtra1));
  if (!(g_options.ignoreWrites & kIgnoreExtra1))
    StoreFields(kHeq1Fields, request, mask, g_blocks[1]);
  AnswerWrite(kReqSetExtra1, mask, 1, nowNs + BackDelayNs());
}

// A mask may select both groups. Each group is logged and stored on its own, with its own ignore
// bit.
void HandleWrite2(const uint8_t* request, int64_t nowNs) {
  uint8_t mask = request[kMaskByte];
  g_writtenBlocks |= 4u;
  if (mask & kMaskZone) {
    LogLine("EVENT zone offset=%d row=%d dst=%d mask=0x%02x%s", static_cast<int8_t>(request[1]),
            static_cast<int8_t>(request[2]), static_cast<int8_t>(request[3]), mask,
            IgnoredSuffix(kIgnoreZone));
    if (!(g_options.ignoreWrites & kIgnoreZone))
      StoreFields(kZoneFields, request, mask, g_blocks[2]);
  }
  if (mask & kMaskHeq2) {
    LogLine("EVENT extra2 T2_b=%d T2_a5=%d TC_flags=%u mask=0x%02x%s", Signed16(request + 12),
            Signed16(request + 14), request[16], mask, IgnoredSuffix(kIgnoreHeq2));
    if (!(g_options.ignoreWrites & kIgnoreHeq2))
      StoreFields(kHeq2Fields, request, mask, g_blocks[2]);
  }
  if (!(mask & (kMaskZone | kMaskHeq2)))
    LogLine("EVENT write-empty 0x%02x mask=0x%02x", kReqSetExtra2, mask);
  AnswerWrite(kReqSetExtra2, mask, 2, nowNs + BackDelayNs());
}

// This request never gets a reply. Only the two actions change anything. Any other action returns
// before the fields are logged.
void HandleStoreOrReset(const uint8_t* request) {
  uint8_t action = request[1];
  if (action == kActionFlash) {
    LogLine("EVENT flash");
    std::memcpy(g_flash[0], g_blocks[1], kPacketSize);
    std::memcpy(g_flash[1], g_blocks[2], kPacketSize);
  } else if (action == kActionReset) {
    LogLine("EVENT watch-reset");
    std::memcpy(g_blocks[1], g_flash[0], kPacketSize);
    std::memcpy(g_blocks[2], g_flash[1], kPacketSize);
    g_inSync = false;  // a restarted watch is out of sync mode
  } else {
    LogLine("EVENT store-or-reset action=0x%02x ignored", action);
    return;
  }
  LogHeqFields("store-fields", request, request[kMaskByte], "");
}

// The checks run in order: a request lost here is not counted in g_heard. A request kept silent by
// silent-first still counts toward stop-after and toward its code's count.
void Arrive(uint32_t session, const Packet& packet) {
  const uint8_t* request = packet.bytes;
  uint8_t code = request[0];
  if (!g_inSync || session != g_session || !g_linkUp) {
    LogLine("EVENT lost 0x%02x not-in-sync", code);
    return;
  }
  if (g_options.stopAfter >= 0 && g_heard >= static_cast<uint64_t>(g_options.stopAfter)) {
    LogLine("EVENT lost 0x%02x stop-after", code);
    return;
  }
  ++g_heard;
  LogBytes("WATCH-RX", request, kPacketSize);
  // seen is 1 for the first request with this code in the session. silent-first and late-reply
  // both select by it.
  uint64_t seen = ++g_codeCounts[code];
  auto silent = g_options.silentFirst.find(code);
  if (silent != g_options.silentFirst.end() && static_cast<long long>(seen) <= silent->second) {
    LogLine("EVENT silent 0x%02x silent-first", code);
    return;
  }
  double lateMs = LateReplyMs(code, seen);
  if (lateMs > 0) LogLine("EVENT late-reply 0x%02x ms=%.3f", code, lateMs);
  g_lateNs = MsToNs(lateMs);
  int64_t now = MonotonicNowNs();
  switch (code) {
    case kReqGetTime: AnswerTime(now); break;
    case kReqReadMemory: AnswerMemory(request, now); break;
    // Every later request is lost until WatchLinkStarted begins a new session. A reset action sets
    // the same state.
    case kReqEndSync:
      LogLine("EVENT sync-end");
      g_inSync = false;
      break;
    case kReqSetExtra0: HandleWrite0(request, now); break;
    case kReqSetExtra1: HandleWrite1(request, now); break;
    case kReqSetExtra2: HandleWrite2(request, now); break;
    case kReqStoreOrReset: HandleStoreOrReset(request); break;
    default:
      if (code >= kReqGetExtra0 && code < kReqGetExtra0 + kBlockCount)
        AnswerBlockRead(code - kReqGetExtra0, now);
      else
        LogLine("EVENT unknown-request 0x%02x", code);
      break;
  }
}

// A JoinSync timer from an earlier session, or one that fires after the link stopped, changes
// nothing.
void JoinSync(uint32_t session) {
  if (session != g_session || !g_linkUp) return;
  g_inSync = true;
  LogLine("EVENT sync-start");
}

}  // namespace

// Flash starts out equal to the blocks given, so a reset before any flash restores the initial
// extra1 and extra2.
bool WatchInit(const SimOptions& options, std::string& why) {
  g_options = options;
  std::memcpy(g_blocks, options.blocks, sizeof g_blocks);
  std::memcpy(g_flash[0], g_blocks[1], kPacketSize);
  std::memcpy(g_flash[1], g_blocks[2], kPacketSize);
  return MemoryInit(options, why);
}

// All counts the faults select by start again from zero. With a positive delay, requests heard
// before JoinSync runs are lost as not in sync.
void WatchLinkStarted(uint32_t session) {
  g_session = session;
  g_linkUp = true;
  g_inSync = false;
  g_heard = 0;
  g_samples = 0;
  std::memset(g_blockReads, 0, sizeof g_blockReads);
  g_codeCounts.clear();
  g_writtenBlocks = 0;
  MemorySessionReset();
  if (g_options.noSync) {
    LogLine("EVENT sync-refused");
    return;
  }
  int64_t delay = MsToNs(g_options.syncDelayMs);
  // When the timer table is full, sync is joined at once rather than never.
  if (delay <= 0 || !ScheduleAt(MonotonicNowNs() + delay, [session] { JoinSync(session); }))
    JoinSync(session);
}

// In-flight requests and pending JoinSync timers keep their session. They are refused because
// g_linkUp is false.
void WatchLinkStopped() {
  g_linkUp = false;
  g_inSync = false;
}

// The packet is copied now, and it is tested against the session and the sync state only when it
// arrives after the radio delay.
void WatchRadioFromPc(uint32_t session, const uint8_t packet[kPacketSize]) {
  Packet copy;
  std::memcpy(copy.bytes, packet, kPacketSize);
  int64_t arrive = MonotonicNowNs() + MsToNs(g_options.radioToWatchMs);
  if (!ScheduleAt(arrive, [session, copy] { Arrive(session, copy); }))
    LogLine("EVENT lost 0x%02x timers-full", packet[0]);
}

void WatchLogStart() {
  LogLine("EVENT watch-clock truth=%.3f rate-ppm=%g", TruthMs(RealtimeNowNs()), ClockRatePpm());
}

void WatchLogFinalTruth() { LogLine("TRUTH final %.3f", TruthMs(RealtimeNowNs())); }
