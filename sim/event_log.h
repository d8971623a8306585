// The simulator's event log: one line per event, flushed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// path "-" is standard output; an empty path logs nothing. withTime prefixes every line with the
// seconds since startNs (monotonic clock). False when the file cannot be opened.
bool LogOpen(const std::string& path, bool withTime, int64_t startNs, std::string& why);
void LogClose();

// printf-style; the line end is added.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<tag> <hex bytes>"
void LogBytes(const char* tag, const uint8_t* bytes, size_t count);
