// A scripted access point behind the serial channel (platform/serial.h) for native
// unit tests, with a scripted watch behind its sync commands.
//
// It implements ComOpen, ComClose, ComPurge, ComWrite and ComRead. Every frame
// written is answered at once with a reply frame FF status len data, where len
// is 3 + the command's reply data length (0x00:1 0x01:1 0x03:4 0x04:4 0x05:1
// 0x08:4 0x32:1 0x33:19 0x41:1 0x48:1, every other code 0). By default the
// status is 6 and the data are zeros. ComRead hands over what is waiting; when
// fewer bytes wait than asked it returns the short count and advances the
// virtual clock (tests/fakes/fake_os.h) by the driver time-out 20 * n + 40 ms,
// as the real port does. ComPurge and ComPurgeInput drop whatever is still
// waiting.
//
// A reply can be made late (`replyDelayMs`): it arrives that many ms after its
// frame on the virtual clock, possibly after the exchange stopped waiting and
// purged. The port is one byte stream, so the replies to later frames arrive
// no earlier than it. A read that waits sees a reply arriving within its
// time-out; every serial call first takes in what has arrived by then.
//
// The watch: a request accepted by command 0x31 goes to `watch`, whose replies
// join the access point's queue, each ready `watchReplyDelayMs` after the
// request on the virtual clock. The queue is in the order the replies reach the
// access point: a reply made late (`lateWatchReplies`) is overtaken by the
// replies that come before it. 0x32 answers buffer status 1 only while a ready
// reply waits; 0x33 hands the first ready reply over (zeros when none).
//
// Call FakeOsReset() and then FakeApReset() at the start of every test.
//
// Example, a watch that answers request 0x40 with its block tagged 90 after
// 30 ms, and an access point whose second 0x47 frame is refused:
//
//   FakeOsReset();
//   FakeApReset();
//   FakeAp().watchReplyDelayMs = 30;
//   FakeAp().watch = [](const FakeBytes& request) {
//     std::vector<FakeBytes> replies;
//     if (request[0] == 0x40) replies.push_back(FakeWatchPacket({{18, 90}}));
//     return replies;
//   };
//   int sent = 0;
//   FakeAp().respond = [&](const FakeBytes& frame) -> std::optional<FakeBytes> {
//     if (frame[1] == 0x47 && ++sent == 2) return FakeApReply(0x47, 5);
//     return std::nullopt;  // the default answer
//   };
//   ... run the code under test, then look at FakeAp().frames,
//   FakeAp().events, FakeAp().watchRequests and FakeOs().sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using FakeBytes = std::vector<uint8_t>;

// Per-command script: how the access point answers every frame of one code.
struct FakeApScript {
  uint8_t status = 6;   // status byte of the reply
  bool silent = false;  // send no reply at all
  int deliver = -1;     // bytes of the reply actually sent (a short reply); -1 all
  FakeBytes data;       // reply data (padded with zeros or cut to the reply data length);
                        // empty: the default data (zeros, or the watch's for 0x32/0x33)
};

// A watch reply waiting in the access point.
struct FakeQueuedReply {
  FakeBytes packet;  // 19 bytes
  uint64_t readyAt;  // virtual file time from which 0x32/0x33 see it
};

struct FakeAccessPointState {
  // ---- Port
  bool openFails = false;   // ComOpen returns false (no such port)
  std::string openProblem;  // with openFails: ComOpenProblem's text (empty: none)
  bool open = false;        // slot 0 open
  std::vector<std::string> openedPaths;
  int opens = 0, closes = 0, purges = 0, inputPurges = 0;
  bool dtr = false;  // raised at open, dropped at close
  // The device hung up: every write, read and purge fails at once and asks
  // the run to stop (platform/portable/stop.h), as the real channel does. A new open
  // clears it.
  bool hungUp = false;

  // ---- Log
  // Every frame written to the open port, in order.
  std::vector<FakeBytes> frames;
  // Every serial call in order: "open <path>", "open-failed <path>", "close",
  // "purge", "purge-input", "write ff 00 04 00", "write-closed",
  // "read <asked>/<got>", "late ff 06 04 00" (a late reply arriving),
  // "hung-up" (a call on a device that hung up).
  std::vector<std::string> events;
  // False: frames and events are not kept (fuzz targets that run thousands
  // of polls per input and look at neither).
  bool keepLog = true;

  // ---- Answers
  // Virtual time each transaction costs (advanced at every frame written).
  uint32_t roundTripMs = 0;
  std::map<uint8_t, FakeApScript> scripts;  // by command code
  // Full control: called for every frame written; return the complete reply
  // bytes to send (empty: no reply; fewer than expected: a short reply), or
  // std::nullopt for the scripted/default answer. FakeApReply builds one.
  std::function<std::optional<FakeBytes>(const FakeBytes& frame)> respond;
  // Called for every frame written: how many ms after the frame its reply
  // arrives (0: at once). Unset: every reply at once.
  std::function<uint32_t(const FakeBytes& frame)> replyDelayMs;
  // Called for every frame written with the reply the access point means to
  // send (after `respond` and the scripts); returns the bytes that go out:
  // doubled, cut, with garbage before them, with a wrong byte. Unset: as meant.
  std::function<FakeBytes(const FakeBytes& frame, const FakeBytes& reply)> alterReply;
  std::vector<FakeBytes> lateReplies;  // every late reply, as it arrived

  // ---- Watch behind 0x31 / 0x32 / 0x33
  // Called with each 19-byte request the access point accepted; returns the
  // watch's 19-byte replies (none: the watch does not answer). Unset: no answer.
  std::function<std::vector<FakeBytes>(const FakeBytes& request)> watch;
  uint32_t watchReplyDelayMs = 0;  // ready time of each reply after its request
  // Radio faults of the watch's replies, by the reply's number in the run (from 0,
  // counting every reply the watch gave, copies not counted): that reply comes this
  // many ms later than it would (a retry on the radio); or a copy of it comes again
  // this many ms after it (a duplicated packet).
  std::map<int, uint32_t> lateWatchReplies;
  std::map<int, uint32_t> duplicatedWatchReplies;
  int watchRepliesGiven = 0;
  bool honourReadyTime = true;              // false: a queued reply is ready at once
  std::deque<FakeQueuedReply> queue;        // replies waiting in the access point
  std::vector<FakeBytes> watchRequests;     // every request that reached the watch
  std::vector<FakeBytes> watchRepliesRead;  // every reply handed over by 0x33
  int bufferStatusQueries = 0;              // 0x32 frames answered
};

FakeAccessPointState& FakeAp();
void FakeApReset();

// The reply data length the access point sends for a command code.
int FakeApReplyDataLength(uint8_t code);
// A complete reply frame for `code`: FF status len, then `data` padded or cut
// to the code's reply data length.
FakeBytes FakeApReply(uint8_t code, uint8_t status = 6, const FakeBytes& data = {});
// A 19-byte watch packet of zeros with the given {position, value} bytes set.
FakeBytes FakeWatchPacket(std::initializer_list<std::pair<int, uint8_t>> bytes);
// Puts a watch reply in the access point's queue, ready delayMs from now.
void FakeApQueueWatchReply(const FakeBytes& packet, uint32_t delayMs = 0);
// Bytes as lower-case hex separated by single spaces ("ff 01 04 00").
std::string FakeHex(const FakeBytes& bytes);
// The frames written with a given command code.
std::vector<FakeBytes> FakeApFramesWithCode(uint8_t code);
// The codes of the requests that reached the watch, in order ("43 02 02 ...").
std::string FakeWatchCodes();
