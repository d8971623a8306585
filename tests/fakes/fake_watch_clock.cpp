/*
 * Plays the watch behind the fake access point, with its state in g_watch. FakeWatchClockReset
 * clears that state and installs a handler that copies the reply delay to the access point, then
 * passes each request to Answer. Answer dispatches on the first byte to time replies, block reads,
 * memory lines or writes. Time replies read the virtual PC clock in local time plus readDelayMs
 * and offsetMs. An applied time write recomputes offsetMs, so later time replies follow the new
 * setting. Counters and logs in g_watch record what reached the watch.
 */
#include "fakes/fake_watch_clock.h"

#include "fakes/fake_os.h"

namespace {

FakeWatchClockState g_watch;

// The tag each block carries in byte 18, indexed by block number.
constexpr uint8_t kTags[5] = {90, 165, 197, 92, 106};
constexpr uint8_t kUnrelated = 0xA5;  // fills the unused sub-second position

FakeBytes TimeReply() {
  // Each real sample takes the next number, which indexes forcedMinute, forcedSecond and irqErrs.
  const int sample = g_watch.samplesGiven++;
  const int64_t units = static_cast<int64_t>(FakeOs().now) +
                        (static_cast<int64_t>(g_watch.readDelayMs) + g_watch.offsetMs) *
                            static_cast<int64_t>(kFileTimeUnitsPerMs);
  OsSystemTime local{};
  OsFileTimeToLocalSystemTime(static_cast<uint64_t>(units), &local);
  // Sub-millisecond part of the reading is dropped, as a watch's count would be.
  int minute = local.wMinute;
  int second = local.wSecond;
  if (sample < static_cast<int>(g_watch.forcedMinute.size()) && g_watch.forcedMinute[sample] >= 0)
    minute = g_watch.forcedMinute[sample];
  if (sample < static_cast<int>(g_watch.forcedSecond.size()) && g_watch.forcedSecond[sample] >= 0)
    second = g_watch.forcedSecond[sample];
  const uint16_t count = FakeSubSecondFor(local.wMilliseconds);
  // The count goes at bytes 14-15 on extended firmware and at 8-9 otherwise, little-endian. The
  // other pair is filled with kUnrelated.
  const int at = g_watch.extended ? 14 : 8;
  const int other = g_watch.extended ? 8 : 14;
  FakeBytes reply(19, 0);
  reply[1] = 0x01;
  reply[2] = static_cast<uint8_t>(minute);
  reply[3] = static_cast<uint8_t>(second);
  reply[at] = static_cast<uint8_t>(count & 0xFF);
  reply[at + 1] = static_cast<uint8_t>(count >> 8);
  reply[other] = kUnrelated;
  reply[other + 1] = kUnrelated;
  reply[18] = sample < static_cast<int>(g_watch.irqErrs.size()) ? g_watch.irqErrs[sample] : 0;
  return reply;
}

// The PC's local time now, in file-time units, by the fake's bias.
int64_t LocalNowUnits() {
  return static_cast<int64_t>(FakeOs().now) - static_cast<int64_t>(FakeOs().localBiasMinutes) * 60 *
                                                  1000 * static_cast<int64_t>(kFileTimeUnitsPerMs);
}

void ApplyTimeWrite(const FakeBytes& p) {
  // Count (bytes 8-9) and year (bytes 14-15) are little-endian; the count adds count/32768 s to
  // the whole-second time.
  const uint16_t count = static_cast<uint16_t>(p[8] | p[9] << 8);
  const int year = p[14] | p[15] << 8;
  const int64_t sent = static_cast<int64_t>(FakeFileTime(year, p[16], p[13], p[10], p[11], p[12])) +
                       static_cast<int64_t>(count) * 10000000 / 32768;
  // The offset is measured against the PC's local time at the moment the write takes effect,
  // processDelayMs from now.
  const int64_t takesEffect =
      LocalNowUnits() + static_cast<int64_t>(g_watch.processDelayMs) * kFileTimeUnitsPerMs;
  // The clock keeps whole milliseconds; round to the nearest.
  const int64_t units = sent - takesEffect;
  // Rounds halves away from zero: 15000 units (1.5 ms) gives 2, -15000 gives -2, and 14999 gives
  // 1.
  const int64_t ms = (units >= 0 ? units + 5000 : units - 5000) / 10000;
  g_watch.offsetMs = ms;
  g_watch.offsetsAfterSet.push_back(ms);
}

FakeBytes& Block(int block) {
  // Pads or cuts the block to 19 bytes, so blocks a test left empty can be indexed.
  g_watch.blocks[block].resize(19, 0);
  return g_watch.blocks[block];
}

// Takes a write into the watch's blocks (or its clock), as far as it is
// willing to.
void TakeWrite(const FakeBytes& request) {
  // Byte 17 masks which parts of the write are applied.
  const uint8_t mask = request[17];
  switch (request[0]) {
    case 0x50:
      if ((mask & 0x04) && !g_watch.ignoreTempoff) {
        Block(0)[6] = request[6];
        Block(0)[7] = request[7];
        ++g_watch.writesTaken;
      }
      // A 0x50 with both the temperature and time bits set counts as two writes taken.
      if ((mask & 0x18) && !g_watch.ignoreTime) {
        ApplyTimeWrite(request);
        ++g_watch.writesTaken;
      }
      break;
    case 0x51:
      if (g_watch.ignoreHeq) break;
      for (int i = 2; i <= 16; ++i) Block(1)[i] = request[i];
      ++g_watch.writesTaken;
      break;
    case 0x52:
      // Zone bytes 1-3 are stored by mask bit even under ignoreHeq. A 0x52 counts as taken even
      // when its mask selects nothing.
      if (mask & 0x20) Block(2)[1] = request[1];
      if (mask & 0x40) Block(2)[2] = request[2];
      if (mask & 0x80) Block(2)[3] = request[3];
      if ((mask & 0x1C) && !g_watch.ignoreHeq) {
        for (int i = 12; i <= 16; ++i) Block(2)[i] = request[i];
      }
      ++g_watch.writesTaken;
      break;
    default:  // 0x53: flash or reset; nothing the tests read changes
      ++g_watch.writesTaken;
      break;
  }
}

// The watch's answer to a write: the block whose tag the write carries.
std::vector<FakeBytes> WriteAnswer(const FakeBytes& request) {
  // Overrides the delay the handler just copied from replyDelayMs; the next request sets it back.
  if (g_watch.writeAnswerDelayMs != 0) FakeAp().watchReplyDelayMs = g_watch.writeAnswerDelayMs;
  switch (g_watch.writeAnswer) {
    case FakeWriteAnswer::Nothing: return {};
    case FakeWriteAnswer::Acknowledgement:
      return {FakeWatchPacket({{0, request[0]}, {1, 0x06}, {18, kFakeAcknowledgementTag}})};
    case FakeWriteAnswer::UpdatedBlock: break;
  }
  // The block is chosen by the tag in the write's byte 18; a tag that matches no block gets no
  // answer.
  for (int block = 0; block < 5; ++block) {
    if (kTags[block] != request[18]) continue;
    FakeBytes reply = Block(block);
    reply[0] = request[0];
    // Byte 12 of block 3 reads 0xCC exactly when extended. Without extended, a stored 0xCC shows
    // as 0 and other values pass through.
    if (block == 3) reply[12] = g_watch.extended ? 0xCC : (reply[12] == 0xCC ? 0 : reply[12]);
    reply[18] = kTags[block];
    return {reply};
  }
  return {};
}

std::vector<FakeBytes> MemoryLines(const FakeBytes& request) {
  if (!g_watch.answersMemory) return {};
  // The first index is big-endian in bytes 1-2. Of the eight indexes from it, only those in
  // 0x980..0x9AF are answered: a request at 0x9AC gets four lines and one at 0x9B0 gets none.
  const uint16_t first = static_cast<uint16_t>(request[1] << 8 | request[2]);
  std::vector<FakeBytes> lines;
  for (uint16_t i = 0; i < 8; ++i) {
    const uint16_t index = static_cast<uint16_t>(first + i);
    if (index >= 0x980 && index <= 0x9AF) lines.push_back(FakeMemoryLine(index));
  }
  return lines;
}

std::vector<FakeBytes> Answer(const FakeBytes& request) {
  const uint8_t code = request[0];
  // Swallowed requests are never counted in requestsOf.
  if (g_watch.swallow && g_watch.swallow(request)) return {};
  // Counted before the answers check, so a mute watch still logs its requests per code.
  const int asked = g_watch.requestsOf[code]++;
  if (!g_watch.answers) return {};
  if (code >= 0x50 && code <= 0x53) {
    TakeWrite(request);
    return WriteAnswer(request);
  }
  if (code == 0x05) return MemoryLines(request);
  if (code == 0x02) {
    // Numbers no-sample replies too, while samplesGiven counts only real samples.
    const int number = g_watch.timeRequests++;
    if (g_watch.noSampleAt.count(number) ||
        (g_watch.noSampleFrom >= 0 && number >= g_watch.noSampleFrom)) {
      FakeBytes reply(19, 0);
      reply[1] = 0x55;
      reply[2] = 0x3B;  // the rest of a no-sample reply means nothing
      return {reply};
    }
    return {TimeReply()};
  }
  if (code >= 0x40 && code <= 0x44) {
    const int block = code - 0x40;
    // asked counts every request to this block, silent ones included. With silentAttempts 1 and
    // wrongTagAnswers 1, the first request is ignored, the second gets the inverted tag and the
    // third the right one.
    if (asked < g_watch.silentAttempts[block]) return {};
    FakeBytes reply = g_watch.blocks[block];
    reply.resize(19, 0);
    if (block == 3) reply[12] = g_watch.extended ? 0xCC : (reply[12] == 0xCC ? 0 : reply[12]);
    reply[18] = asked - g_watch.silentAttempts[block] < g_watch.wrongTagAnswers
                    ? static_cast<uint8_t>(~kTags[block])
                    : kTags[block];
    return {reply};
  }
  return {};
}

}  // namespace

FakeWatchClockState& FakeWatchClock() { return g_watch; }

void FakeWatchClockReset() {
  g_watch = FakeWatchClockState();
  // The delay is copied on each request, so changes to replyDelayMs after reset apply from the
  // next request.
  FakeAp().watch = [](const FakeBytes& request) {
    // The access point's own reply delay follows the watch's.
    FakeAp().watchReplyDelayMs = g_watch.replyDelayMs;
    return Answer(request);
  };
}

FakeBytes FakeMemoryLine(uint16_t index) {
  FakeBytes packet(19, 0);
  packet[0] = 0x05;
  packet[1] = static_cast<uint8_t>(index >> 8);
  packet[2] = static_cast<uint8_t>(index);
  // Data bytes are index*7 + i*16 modulo 256, so neighbouring lines differ.
  for (int i = 0; i < 16; ++i) packet[3 + i] = static_cast<uint8_t>(index * 7 + i * 16);
  return packet;
}

// Rounds up: 1 ms gives (32768 + 999) / 1000 = 33 counts, and 33/32768 s is about 1.007 ms, which
// truncates back to 1.
uint16_t FakeSubSecondFor(int ms) { return static_cast<uint16_t>((ms * 32768 + 999) / 1000); }
