// Exit statuses of ORV2PARAM, the HEQ parameter tool (RunHeqParameterTool in
// tools/tools.h).
#pragma once

#include <cstdint>

constexpr int32_t kHeqResultDone = 0;              // done, or the user said no
constexpr int32_t kHeqResultNoWatch = -1;          // the watch did not answer the reads
constexpr int32_t kHeqResultNoAccessPoint = -2;    // not found, port not opened, link not started
constexpr int32_t kHeqResultIniFile = -3;          // no INI file, or a value refused
constexpr int32_t kHeqResultLogRefused = -6;       // log= names a path that cannot take the log
constexpr int32_t kHeqResultNotVerified = -40;     // a written block did not read back as written
constexpr int32_t kHeqResultFlashRefused = -41;    // the access point refused the flash store
constexpr int32_t kHeqResultResetRefused = -42;    // the access point refused the watch's reset
// Standard output redirected: kResultRedirectRefused (-100) of sync/frame.h.
