// The HEQ parameter tool's INI file: found in the current directory as
// "\ORV2PARAM.INI", "\ORV1PARAM.INI" or "\TAMB5PARAM.INI" (the first that has
// a section), section "heq_info", the eight keys of the record.
#pragma once

#include "tools/heq_params.h"

// Finds the INI file and fills `params` (NEW). A file counts as found when it
// holds at least one section (platform/ini_file.h). For each key a missing key
// or an empty value takes the default (TC_flags 128, the others 0); any other
// value must be a whole number (decimal, or hex after "0x"; a ';' comment may
// follow) that its field can carry in either spelling (8-bit -128..255, 16-bit
// -32768..65535, 32-bit -2147483648..4294967295) and that the system's own
// reader takes for the same number. On success prints "INI file used:
// %s\n" (result) with the file's name as its folder spells it, then on
// standard error a note naming the keys the file leaves out with the defaults
// they take, and one naming the keys of the section that are none of the
// eight; returns true. Otherwise prints "Error finding INI file -
// %s\n" with the last path tried, followed on standard error by the folder and
// the three names looked for, or a message naming the file, the key and the
// value refused (failure messages), leaves `params` untouched and returns
// false.
bool LoadHeqParams(HeqParams& params);
