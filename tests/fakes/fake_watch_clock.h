// A scripted watch for the fake access point (tests/fakes/fake_access_point.h)
// that answers the information requests 0x40..0x44 and the time request 0x02
// from a clock running on the virtual PC clock (tests/fakes/fake_os.h), in the
// PC's local time, plus a settable offset. It also answers the memory request
// 0x05 (lines 0x980..0x9AF) and takes the writes 0x50 (time, temperature
// offset), 0x51 (HEQ extra1), 0x52 (zone, HEQ extra2) and 0x53 (flash, reset),
// answering each as `writeAnswer` says: nothing, an acknowledgement, or the
// updated block.
//
//   FakeOsReset();
//   FakeApReset();
//   FakeWatchClockReset();           // installs itself as FakeAp().watch
//   FakeWatchClock().offsetMs = 250;  // the watch runs 250 ms ahead
//   FakeWatchClock().extended = true; // firmware kind 0xCC: sub-second at 14-15
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "fakes/fake_access_point.h"

// What a watch sends back for a write request: the system fixes nothing here,
// so the tools must be right with each.
enum class FakeWriteAnswer {
  Nothing,          // no reply at all
  Acknowledgement,  // a short packet of its own: byte 0 the write's code, no block tag
  UpdatedBlock,     // the written block as it now is, with its tag
};

// Byte 18 of an acknowledgement: no block carries this tag.
constexpr uint8_t kFakeAcknowledgementTag = 0xAC;

struct FakeWatchClockState {
  int64_t offsetMs = 0;       // watch time minus the PC's local time
  uint32_t replyDelayMs = 4;  // a reply is ready this long after its request
  // The watch reads its clock this long after the request reached it; half the
  // reply delay models a symmetric radio path, so the midpoint sees the truth.
  uint32_t readDelayMs = 2;
  bool extended = false;  // firmware kind byte 0xCC: block extra4, sub-second at 14-15
  bool answers = true;    // false: the watch never answers anything
  // Information requests: the first N requests of block b stay unanswered.
  int silentAttempts[5] = {0, 0, 0, 0, 0};
  // Information requests: the first N answers to each block carry a wrong tag.
  int wrongTagAnswers = 0;
  // Reply bytes of each block (byte 18, the tag, and extra3 byte 12 are set
  // by the watch itself).
  FakeBytes blocks[5];
  // Time requests, numbered from 0 in the order they reach the watch: those
  // listed answer 0x55 (no sample); every one from noSampleFrom on does too.
  std::set<int> noSampleAt;
  int noSampleFrom = -1;
  // irq_err of each stored sample (by sample number); 0 beyond the list.
  std::vector<uint8_t> irqErrs;
  // Forced minute / second of a sample (by sample number); -1 keeps the clock.
  std::vector<int> forcedMinute;
  std::vector<int> forcedSecond;

  // ---- Writes
  FakeWriteAnswer writeAnswer = FakeWriteAnswer::Nothing;
  uint32_t writeAnswerDelayMs = 0;  // 0: as replyDelayMs
  bool ignoreTime = false;      // a watch that keeps its clock: time writes answered, not applied
  bool ignoreTempoff = false;   // temperature offset writes answered, not stored
  bool ignoreHeq = false;       // HEQ writes (0x51, 0x52 mask 0x1C) answered, not stored
  uint32_t processDelayMs = 0;  // a time write takes effect this long after it arrived
  // Called before the watch sees a request; return true to swallow it unanswered.
  std::function<bool(const FakeBytes& request)> swallow;

  // ---- Memory lines (request 0x05)
  bool answersMemory = true;

  // Log
  std::vector<int64_t> offsetsAfterSet;  // the offset right after each applied time write
  int writesTaken = 0;                   // writes that changed the watch
  int timeRequests = 0;                  // 0x02 requests that reached the watch
  int samplesGiven = 0;                  // time replies that carried a sample
  int requestsOf[256] = {};
};

FakeWatchClockState& FakeWatchClock();
// Resets the watch and installs it behind the fake access point.
void FakeWatchClockReset();

// The reply the watch gives to memory line `index` (bytes 1-2 its index,
// big-endian; bytes 3-18 a pattern that differs from line to line).
FakeBytes FakeMemoryLine(uint16_t index);

// The sub-second count (1/32768 s) that converts back to exactly `ms`.
uint16_t FakeSubSecondFor(int ms);
