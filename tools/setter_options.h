// The command line of ORV2SET: four options ("tzoff=", "tempoff=", "tz=",
// "dst=") parsed into the settings they ask for.
#pragma once

#include <cstdint>

// What the command line asks of the setter.
struct SetterSettings {
  int32_t tzoffQuarters = 0;  // UTC offset to send, in quarter hours
  bool tzoffGiven = false;
  int32_t tempoffValue = 0;  // new temperature offset for the routine
  bool tempoffGiven = false;
  int32_t tzIndex = -1;  // watch zone row to send; below -1: send no row
  bool tzGiven = false;
  int32_t dstMode = -1;  // -1 from Windows, 0 off, 1 on, other: do not send
};

// A value that would not survive the trip to the watch is refused rather than
// cut to its low bits: the zone row travels in one byte (-1 as 0xFF; a row
// below -1 is not sent at all), the temperature offset in 16 bits.
constexpr int32_t kTzIndexMax = 255;
constexpr int32_t kTempoffMin = -32768;
constexpr int32_t kTempoffMax = 32767;

// Each handler receives the text after the option name and the settings it
// changes.
bool OnTzoffOption(const char* rest, SetterSettings& settings);    // always false
bool OnTempoffOption(const char* rest, SetterSettings& settings);  // tempoffGiven after the call
bool OnTzOption(const char* rest, SetterSettings& settings);       // always false
bool OnDstOption(const char* rest, SetterSettings& settings);      // always false

// Why the handler called last refused its value ("a zone row must be 255 or
// less"), or nullptr when it took or ignored it. The handlers' bool answers
// whether the temperature offset routine runs; a refusal is carried here,
// beside it.
const char* SetterOptionRefusal();

struct SetterOption {
  const char* name;
  bool (*handler)(const char* rest, SetterSettings& settings);
};
constexpr int kSetterOptionCount = 4;
extern const SetterOption kSetterOptionTable[kSetterOptionCount];

struct SetterCommandLine {
  SetterSettings settings;
  // How many arguments a handler answered true for: greater than 0 means the
  // temperature offset routine runs instead of the setter.
  int tempoffCount = 0;
  // An argument was refused (not known, or its number did not fit): stop
  // before anything is sent.
  bool refused = false;
};

// Runs each argument after the program name through the first option whose
// name it begins with (letters A-Z in either case). An argument the setter
// does not know (tools/unknown_arguments.h) is refused with a message naming
// it and the names it knows; an empty one is ignored, and so are the values
// every program reads (port=, log=, ntp=), parsed elsewhere. An
// argument whose number does not fit, or whose value is text without a number
// at its start (except dst=, for which that means automatic), is refused with
// a message naming it; an empty value changes nothing.
SetterCommandLine ParseSetterOptions(int argc, char** argv);
