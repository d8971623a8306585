// Small text helpers of the simulator: hex bytes, numbers and lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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
