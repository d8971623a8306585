// Small text helpers of the simulator: hex bytes, numbers and lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// The bounds of a text file the simulator reads (a scenario, the memory lines): a file beyond
// them is refused, never read for ever (a device, a pipe that does not end, no line ends).
constexpr int kMaxTextLines = 100000;
constexpr size_t kMaxTextLineLength = 65536;

// The next line of in, without its end, in line; false at the end of the input. At most
// kMaxTextLineLength characters of a line are read: tooLong says the line is longer.
bool ReadTextLine(std::istream& in, std::string& line, bool& tooLong);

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
