// The setter's command-line options: arguments from the input (split at zero
// bytes) through ParseSetterOptions, against a model of the options written
// from their description (the number read as strtoll reads it, in base 10).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/fake_os.h"
#include "fuzz/support.h"
#include "tools/setter_options.h"

namespace {

struct Settings {
  int32_t tzoffQuarters = 0;
  bool tzoffGiven = false;
  int32_t tempoffValue = 0;
  bool tempoffGiven = false;
  int32_t tzIndex = -1;
  bool tzGiven = false;
  int32_t dstMode = -1;
  bool refused = false;
  int count = 0;
};

enum class Number { kNone, kValue, kTooWide };

Number ReadNumber(const std::string& text, int64_t* value) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long read = strtoll(begin, &end, 10);
  if (end == begin) return Number::kNone;
  if (errno == ERANGE || read < INT32_MIN || read > INT32_MAX) return Number::kTooWide;
  *value = read;
  return Number::kValue;
}

bool HasPrefix(const std::string& argument, const std::string& name) {
  if (argument.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = argument[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != name[i]) return false;
  }
  return true;
}

void Apply(Settings& s, const std::string& argument) {
  static const char* const kNames[] = {"tzoff=", "tempoff=", "tz=", "dst="};
  for (int option = 0; option < 4; ++option) {
    if (!HasPrefix(argument, kNames[option])) continue;
    int64_t value = 0;
    const Number number = ReadNumber(argument.substr(strlen(kNames[option])), &value);
    if (number == Number::kTooWide) s.refused = true;
    // Text without a number at its start is refused, except for dst= (automatic).
    const std::string rest = argument.substr(strlen(kNames[option]));
    if (number == Number::kNone && option != 3 &&
        rest.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
      s.refused = true;
    }
    if (option == 0 && number == Number::kValue) {
      s.tzoffGiven = true;
      s.tzoffQuarters = static_cast<int32_t>(value < -1440  ? -1440
                                             : value > 1440 ? 1440
                                                            : value) /
                        15;
    } else if (option == 1 && number == Number::kValue) {
      if (value < -32768 || value > 32767) {
        s.refused = true;
      } else {
        s.tempoffValue = static_cast<int32_t>(value);
        s.tempoffGiven = true;
      }
    } else if (option == 2 && number == Number::kValue) {
      if (value > 255) {
        s.refused = true;
      } else {
        s.tzIndex = static_cast<int32_t>(value);
        s.tzGiven = true;
      }
    } else if (option == 3 && number != Number::kTooWide) {
      s.dstMode = number == Number::kValue ? static_cast<int32_t>(value) : -1;
    }
    // The temperature offset option counts whenever a value has been taken.
    if (option == 1 && s.tempoffGiven) ++s.count;
    return;
  }
  // Anything else but an empty argument, a value every program reads or a
  // help or version request (the fakes run as Windows: "/?" is one) is
  // refused.
  static const char* const kShared[] = {"port=", "log=", "ntp="};
  for (const char* name : kShared)
    if (HasPrefix(argument, name)) return;
  static const char* const kRequests[] = {"-h", "--help", "--version", "-V", "/?"};
  for (const char* request : kRequests)
    if (argument == request) return;
  if (!argument.empty()) s.refused = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzResetAll();
  std::vector<std::string> arguments = {"ORV2SET"};
  std::string current;
  for (size_t i = 0; i < size && arguments.size() < 32; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  arguments.push_back(current);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  const SetterCommandLine line =
      ParseSetterOptions(static_cast<int>(arguments.size()), argv.data());
  const SetterSettings& got = line.settings;
  Settings expected;
  for (size_t i = 1; i < arguments.size(); ++i) Apply(expected, arguments[i]);
  FUZZ_CHECK(line.tempoffCount == expected.count);
  FUZZ_CHECK(got.tzoffQuarters == expected.tzoffQuarters && got.tzoffGiven == expected.tzoffGiven);
  FUZZ_CHECK(got.tempoffValue == expected.tempoffValue &&
             got.tempoffGiven == expected.tempoffGiven);
  FUZZ_CHECK(got.tzIndex == expected.tzIndex && got.tzGiven == expected.tzGiven);
  FUZZ_CHECK(got.dstMode == expected.dstMode);
  FUZZ_CHECK(line.refused == expected.refused);
  // A refusal is said, on both streams; no refusal, no message.
  FUZZ_CHECK(line.refused == (FakeOs().out.find("refused") != std::string::npos));
  FUZZ_CHECK(FakeOs().out == FakeOs().err);
  return 0;
}
