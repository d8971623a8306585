// The command line of ORV2SET: four options ("tzoff=", "tempoff=", "tz=",
// "dst=") and the process-wide settings they write.
#pragma once

#include <cstdint>

#include "tools/setter_status.h"  // kSetterOptionRefused

// Settings, at their initial values until ParseSetterOptions runs. Only the
// option handlers write them, except DstMode, which the zone request turns
// from -1 into 0 or 1.
extern int32_t TzoffQuarters;  // UTC offset to send, in quarter hours
extern bool TzoffGiven;
extern int32_t TempoffValue;   // new temperature offset for the routine
extern bool TempoffGiven;
extern int32_t TzIndex;        // watch zone row to send; below -1: send no row
extern bool TzGiven;
extern int32_t DstMode;        // -1 from Windows, 0 off, 1 on, other: do not send

// A value that would not survive the trip to the watch is refused rather than
// cut to its low bits: the zone row travels in one byte (-1 as 0xFF; a row
// below -1 is not sent at all), the temperature offset in 16 bits.
constexpr int32_t kTzIndexMax = 255;
constexpr int32_t kTempoffMin = -32768;
constexpr int32_t kTempoffMax = 32767;

// Each handler receives the text after the option name.
bool OnTzoffOption(const char* rest);    // always false
bool OnTempoffOption(const char* rest);  // TempoffGiven after the call
bool OnTzOption(const char* rest);       // always false
bool OnDstOption(const char* rest);      // always false

struct SetterOption {
  const char* name;
  bool (*handler)(const char* rest);
};
constexpr int kSetterOptionCount = 4;
extern const SetterOption SetterOptionTable[kSetterOptionCount];

// Runs each argument after the program name through the first option whose
// name it begins with (letters A-Z in either case); others are ignored.
// Returns how many arguments a handler answered true for: greater than 0 means
// the temperature offset routine runs instead of the setter. An argument whose
// number does not fit is refused with a message naming it; SetterOptionsRefused
// then tells the caller to stop before anything is sent.
int ParseSetterOptions(int argc, char** argv);
extern bool SetterOptionsRefused;

// Back to the initial values (process start; tests).
void ResetSetterOptions();
