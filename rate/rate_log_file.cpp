#include "rate/rate_log_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "rate/rate_fit.h"
#include "rate/rate_plot.h"

namespace {

std::string Reason(int error) { return std::strerror(error); }

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(const std::string& path, const char* mode, const std::string& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (!file) {
    error = Reason(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int writeError = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = Reason(written ? errno : writeError);
    return false;
  }
  return true;
}

}  // namespace

bool ReadRateLogFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    if (errno == ENOENT) return true;
    error = "cannot read " + path + ": " + Reason(errno);
    return false;
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    if (text.size() > static_cast<size_t>(kMaxRateLogBytes)) {
      error = path + " is larger than " + std::to_string(kMaxRateLogBytes / (1024 * 1024)) +
              " MiB: not a rate log this program reads";
      ok = false;
      break;
    }
    if (got < sizeof buffer) {
      if (std::ferror(file)) {
        error = "cannot read " + path + ": " + Reason(errno);
        ok = false;
      }
      break;
    }
  }
  std::fclose(file);
  if (!ok) text.clear();
  return ok;
}

RateLogUpdate UpdateRateLog(const std::string& logPath, const RateRecord& record) {
  RateLogUpdate update{};
  update.plotPath = logPath + ".svg";

  std::string text;
  if (!ReadRateLogFile(logPath, text, update.error)) {
    update.error += "; nothing was appended";
    return update;
  }
  if (!LooksLikeRateLog(text)) {
    update.error = logPath + " is not a rate log (its first line is not \"" +
                   std::string(kRateLogHeader) + "\"); nothing was appended";
    return update;
  }

  std::string addition;
  if (!text.empty() && text.back() != '\n') addition += "\n";
  if (RateLogNeedsHeader(text)) addition += std::string(kRateLogHeader) + "\n";
  addition += FormatRateRecord(record);
  std::string reason;
  if (!WriteAll(logPath, "ab", addition, reason)) {
    update.error = "cannot append to " + logPath + ": " + reason;
    return update;
  }
  update.appended = true;

  // The log as it now stands, from what was read and what was added.
  const RateLog log = ParseRateLog(text + addition);
  for (const std::string& note : log.notes) update.notes.push_back(logPath + ", " + note);
  update.rateLine = FormatRateLine(FitCurrentRate(log.records));

  if (WriteAll(update.plotPath, "wb", RenderRatePlot(log, BaseName(logPath)), reason)) {
    update.plotWritten = true;
  } else {
    update.plotError = "cannot write the plot " + update.plotPath + ": " + reason;
  }
  return update;
}
