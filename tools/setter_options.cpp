#include "tools/setter_options.h"

#include <cstddef>
#include <cstring>

#include "platform/portable/output.h"
#include "platform/portable/text.h"
#include "tools/unknown_arguments.h"

const SetterOption kSetterOptionTable[kSetterOptionCount] = {
    {"tzoff=", OnTzoffOption},
    {"tempoff=", OnTempoffOption},
    {"tz=", OnTzOption},
    {"dst=", OnDstOption},
};

namespace {

// Why the handler called last refused its value (SetterOptionRefusal).
const char* g_lastRefusal = nullptr;

enum class NumberRead { kNone, kValue, kTooWide };

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One decimal integer as "%d" reads it (leading blanks, optional sign,
// digits, the rest ignored), but a number beyond 32 bits is reported instead
// of left to chance.
NumberRead ReadInt32(const char* text, int32_t* value) {
  const char* p = text;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return NumberRead::kNone;
  constexpr int64_t kLimit = int64_t{1} << 31;  // magnitude of INT32_MIN
  int64_t magnitude = 0;
  bool tooWide = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > kLimit) {
      tooWide = true;
      magnitude = kLimit + 1;  // keep reading the digits without overflowing
    }
  }
  if (tooWide || (!negative && magnitude == kLimit)) return NumberRead::kTooWide;
  *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return NumberRead::kValue;
}

bool IsBlankOnly(const char* text) {
  while (IsBlank(*text)) ++text;
  return *text == '\0';
}

// Text where a number belongs: taking it for "no value" would turn a request
// for a temperature offset into a clock write, or a requested zone into the
// PC's.
constexpr const char* kNotANumber = "the value does not begin with a number";

// Reads the handler's number; true when there is one that fits in min..max.
// A number outside is a refusal with `reason`, and so is text without a number
// at its start; an empty value is silently nothing.
bool ReadOptionValue(const char* rest, int32_t min, int32_t max, const char* reason,
                     int32_t* value) {
  int32_t read = 0;
  switch (ReadInt32(rest, &read)) {
    case NumberRead::kNone:
      if (!IsBlankOnly(rest)) g_lastRefusal = kNotANumber;
      return false;
    case NumberRead::kTooWide: g_lastRefusal = "the number does not fit in 32 bits"; return false;
    case NumberRead::kValue: break;
  }
  if (read < min || read > max) {
    g_lastRefusal = reason;
    return false;
  }
  *value = read;
  return true;
}

constexpr int32_t kInt32Min = INT32_MIN;
constexpr int32_t kInt32Max = INT32_MAX;

}  // namespace

bool OnTzoffOption(const char* rest, SetterSettings& settings) {
  g_lastRefusal = nullptr;
  int32_t minutes = 0;
  if (ReadOptionValue(rest, kInt32Min, kInt32Max, nullptr, &minutes)) {
    settings.tzoffGiven = true;
    if (minutes < -1440) minutes = -1440;
    if (minutes > 1440) minutes = 1440;
    settings.tzoffQuarters = minutes / 15;
  }
  return false;
}

bool OnTempoffOption(const char* rest, SetterSettings& settings) {
  g_lastRefusal = nullptr;
  int32_t value = 0;
  if (ReadOptionValue(rest, kTempoffMin, kTempoffMax,
                      "a temperature offset must lie within -32768..32767", &value)) {
    settings.tempoffValue = value;
    settings.tempoffGiven = true;
  }
  return settings.tempoffGiven;
}

bool OnTzOption(const char* rest, SetterSettings& settings) {
  g_lastRefusal = nullptr;
  int32_t row = 0;
  if (ReadOptionValue(rest, kInt32Min, kTzIndexMax, "a zone row must be 255 or less", &row)) {
    settings.tzIndex = row;
    settings.tzGiven = true;
  }
  return false;
}

bool OnDstOption(const char* rest, SetterSettings& settings) {
  int32_t mode = 0;
  g_lastRefusal = nullptr;
  if (ReadOptionValue(rest, kInt32Min, kInt32Max, nullptr, &mode)) {
    settings.dstMode = mode;
    return false;
  }
  // Any text without a number asks for the automatic state, as none does.
  if (g_lastRefusal == kNotANumber) g_lastRefusal = nullptr;
  if (g_lastRefusal == nullptr) settings.dstMode = -1;
  return false;
}

const char* SetterOptionRefusal() { return g_lastRefusal; }

SetterCommandLine ParseSetterOptions(int argc, char** argv) {
  SetterCommandLine line;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (argument == nullptr) continue;
    // A mistyped name would leave the setting it meant at the PC's value and
    // still write the watch: it is refused before anything is sent.
    if (IsUnknownArgument(ProgramId::kSet, argument)) {
      line.refused = true;
      PrintFailure("Argument \"%s\" refused: it is none of %s.\n", argument,
                   KnownArgumentNames(ProgramId::kSet).c_str());
      continue;
    }
    for (const SetterOption& option : kSetterOptionTable) {
      const char* rest = AfterPrefixIgnoringCase(argument, option.name);
      if (rest == nullptr) continue;
      if (option.handler(rest, line.settings)) ++line.tempoffCount;
      if (const char* refusal = SetterOptionRefusal()) {
        line.refused = true;
        PrintFailure("Argument \"%s\" refused: %s.\n", argument, refusal);
      }
      break;
    }
  }
  return line;
}
