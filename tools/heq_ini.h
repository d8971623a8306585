// The HEQ parameter tool's INI file: the file named with ini=FILE, or else the
// first of "\ORV2PARAM.INI", "\ORV1PARAM.INI" and "\TAMB5PARAM.INI" in the
// current directory that has a section; its section "heq_info", the eight
// keys of the record. Reading it prints nothing: the tool prints what comes
// back.
#pragma once

#include <string>
#include <vector>

#include "tools/heq_params.h"

// What the reading found besides the values.
struct HeqIniReading {
  // The file used, its name as its folder spells it ("INI file used: %s\n").
  std::string path;
  // Lines for standard error, without their "\n": after a success the keys
  // the file leaves out with the defaults NEW takes for them, the keys of the
  // section that are none of the eight, and each key given more than once
  // with the value taken; after a failure where the file was looked for, or
  // what the file lacks.
  std::vector<std::string> notes;
};

// Fills `params` (NEW) from the file named `named` (the ini= value), or from
// the default search when it is empty. A file counts as found when it holds
// at least one section (platform/ini_file.h). It must hold the section
// [heq_info] with at least one of the eight keys: a file without them is
// refused, since its defaults would be written over the watch's calibration.
// For each key a missing key or an empty value takes the default (TC_flags
// 128, the others 0); any other value must be a whole number (decimal, or hex
// after "0x"; a ';' comment may follow) that its field can carry in either
// spelling (8-bit -128..255, 16-bit -32768..65535, 32-bit
// -2147483648..4294967295) and that the system's own reader takes for the
// same number. A key given twice counts once, with its first value, as the
// system reads it. False when no file is found or the file is refused: `why`
// is the failure message ("Error finding INI file - PATH", with the last path
// tried, or "Error in INI file - PATH: ..." naming what is refused), and
// `params` is left untouched.
bool LoadHeqParams(const std::string& named, HeqParams& params, HeqIniReading& reading,
                   std::string& why);
