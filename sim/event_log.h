// The simulator's event log: one line per event, flushed at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// path "-" is standard output; an empty path logs nothing. False, with the
// reason in why, when the file cannot be opened.
bool LogOpen(const std::string& path, bool with_time, int64_t start_monotonic_ns, std::string& why);
void LogClose();

// printf-style; the line end is added.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "<tag> <hex bytes>"
void LogBytes(const char* tag, const uint8_t* bytes, size_t count);
