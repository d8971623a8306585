// The rate log on disk: whatever a file named with log= holds (a damaged
// log, a log cut short, another file named by mistake), appending a record
// only ever adds to its end, or leaves it untouched with a reason; the plot
// written beside it is well-formed. The file lives in a private temporary
// directory; the last input byte picks the record appended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/check.h"
#include "fuzz/svg_check.h"
#include "rate/rate_log.h"
#include "rate/rate_log_file.h"

namespace {

std::string g_directory;

const std::string& Directory() {
  if (g_directory.empty()) {
    char path[] = "/tmp/orv-fuzz-rate-XXXXXX";
    if (mkdtemp(path) == nullptr) abort();
    g_directory = path;
    atexit([] {
      unlink((g_directory + "/watch.csv").c_str());
      unlink((g_directory + "/watch.csv.svg").c_str());
      rmdir(g_directory.c_str());
    });
  }
  return g_directory;
}

bool ReadWhole(const std::string& path, std::string& text) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  text.clear();
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  fclose(file);
  return true;
}

RateRecord PickRecord(uint8_t choice) {
  const uint64_t time =
      134774ull * 864000000000ull + 20800ull * 864000000000ull + choice * 36000000000ull;
  switch (choice % 3) {
    case 0: return MakeRateReading(time, 5123456, 0.4, 41000, 18, "standard");
    case 1: return MakeRateMark(RateRecordKind::kClockSet, time, "set to the PC's local time");
    default: return MakeRateMark(RateRecordKind::kParametersWritten, time, "HEQ1=12, \"HEQ2\"=-3");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string path = Directory() + "/watch.csv";
  const std::string plot = path + ".svg";
  unlink(plot.c_str());
  // The last byte's top bit set: no file yet (the rest of the input unused).
  const bool exists = (data[size - 1] & 0x80) == 0;
  const std::string before =
      exists ? std::string(reinterpret_cast<const char*>(data), size - 1) : "";
  unlink(path.c_str());
  if (exists) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || fwrite(before.data(), 1, before.size(), file) != before.size()) abort();
    fclose(file);
  }
  const RateRecord record = PickRecord(data[size - 1] & 0x7F);

  RateLogUpdate update;
  std::string why;
  const bool appended = UpdateRateLog(path, record, update, why);
  std::string after;
  const bool readBack = ReadWhole(path, after);
  FUZZ_CHECK(update.notes.size() <= static_cast<size_t>(kMaxRateLogNotes) + 2);
  if (!appended) {
    // Refused: the file as it was, and the reason said.
    FUZZ_CHECK(!why.empty());
    FUZZ_CHECK(readBack == exists && (!exists || after == before));
    FUZZ_CHECK(!update.plotWritten);
    return 0;
  }
  // Only ever appended to: what was there stays, byte for byte, and the new
  // record is the last the log holds, unless it is a reading dated before a
  // reading already there, which reading the log leaves out with a note.
  FUZZ_CHECK(readBack && after.size() > before.size());
  FUZZ_CHECK(after.compare(0, before.size(), before) == 0);
  const RateLog log = ParseRateLog(after);
  FUZZ_CHECK(!log.records.empty());
  const RateRecord& last = log.records.back();
  const bool lastIsNew = last.kind == record.kind && last.time == record.time &&
                         last.offsetTenthsMs == record.offsetTenthsMs &&
                         last.detail == record.detail;
  FUZZ_CHECK(lastIsNew || (!IsRateMark(record) && !log.notes.empty()));
  const std::string added = after.substr(before.size());
  FUZZ_CHECK(added.back() == '\n');
  if (update.plotWritten) {
    std::string svg;
    FUZZ_CHECK(ReadWhole(update.plotPath, svg) && IsCleanUtf8(svg) && IsWellFormedSvg(svg));
  }
  return 0;
}
