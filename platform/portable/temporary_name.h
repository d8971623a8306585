// The name of a temporary file written beside `path` and then renamed over
// it: PATH.<tag>.tmp, in the same folder so the rename stays within one file
// system. When that last component would pass the file systems' limit of 255
// bytes (a log named near the limit), the component's start is shortened
// instead, so a long name still gets its temporary file. Inline: both sides
// of the seam below the core use it.
#pragma once

#include <cstddef>
#include <string>

inline std::string TemporaryNameBeside(const std::string& path, const std::string& tag) {
  constexpr size_t kMaxNameBytes = 255;
  const std::string suffix = "." + tag + ".tmp";
  const size_t slash = path.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t nameBytes = path.size() - nameStart;
  if (nameBytes + suffix.size() <= kMaxNameBytes || suffix.size() >= kMaxNameBytes)
    return path + suffix;
  return path.substr(0, nameStart + kMaxNameBytes - suffix.size()) + suffix;
}
