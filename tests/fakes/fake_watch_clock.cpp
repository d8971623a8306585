#include "fakes/fake_watch_clock.h"

#include "fakes/fake_os.h"

namespace {

FakeWatchClockState g_watch;

constexpr uint8_t kTags[5] = {90, 165, 197, 92, 106};
constexpr uint8_t kUnrelated = 0xA5;  // fills the unused sub-second position

FakeBytes TimeReply() {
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

std::vector<FakeBytes> Answer(const FakeBytes& request) {
  const uint8_t code = request[0];
  const int asked = g_watch.requestsOf[code]++;
  if (!g_watch.answers) return {};
  if (code == 0x02) {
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
    if (asked < g_watch.silentAttempts[block]) return {};
    FakeBytes reply = g_watch.blocks[block];
    reply.resize(19, 0);
    if (block == 3) reply[12] = g_watch.extended ? 0xCC : (reply[12] == 0xCC ? 0 : reply[12]);
    reply[18] = kTags[block];
    return {reply};
  }
  return {};
}

}  // namespace

FakeWatchClockState& FakeWatchClock() { return g_watch; }

void FakeWatchClockReset() {
  g_watch = FakeWatchClockState();
  FakeAp().watch = [](const FakeBytes& request) {
    // The access point's own reply delay follows the watch's.
    FakeAp().watchReplyDelayMs = g_watch.replyDelayMs;
    return Answer(request);
  };
}

uint16_t FakeSubSecondFor(int ms) { return static_cast<uint16_t>((ms * 32768 + 999) / 1000); }
