// Small text helpers of the simulator: hex bytes, numbers and lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Reads the text file of option (a scenario, the memory lines) a line at a time: handleLine gets
// each line's number (from 1) and the line without its comment (from '#'), and may refuse it
// with the reason in why. The file is read within bounds (100000 lines of 65536 characters), so
// that a device or a pipe that never ends is refused rather than read for ever. False when the
// file cannot be read ("OPTION: cannot read PATH"), is too large ("OPTION: PATH is too large")
// or a line was refused.
using LineHandler = std::function<bool(int number, std::string& line, std::string& why)>;
bool ReadTextLines(const std::string& option, const std::string& path,
                   const LineHandler& handleLine, std::string& why);

// "ff 06 04 00": lowercase, two digits, single spaces.
std::string HexBytes(const uint8_t* bytes, size_t count);

// Hex bytes with optional separators (space, tab, ':', ',', '-', '.'); an odd digit count fails.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes);

// A whole signed integer, decimal or 0x-hexadecimal; nothing may follow it.
bool ParseInteger(const std::string& text, long long& value);

// A whole decimal number, fraction allowed; must be finite.
bool ParseDecimal(const std::string& text, double& value);

std::string TrimText(const std::string& text);

// Splits at sep; empty items are kept (the caller decides whether they are allowed).
std::vector<std::string> SplitText(const std::string& text, char sep);
