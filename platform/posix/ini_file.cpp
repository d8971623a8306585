// POSIX side of the INI file seam (platform/ini_file.h): the current folder,
// and one reading of the file opened, which answers every key. The programs
// name a file as the current folder joined with "\NAME", as on Windows; here
// either slash separates, and the name is found in its folder without regard
// to letter case. The text is read with the rules of
// platform/portable/ini_rules.h.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_rules.h"

namespace {

// An INI file larger than this is read no further: the tools' files are a few
// hundred bytes, and a huge file must not exhaust memory.
constexpr size_t kMaxIniBytes = 1 << 20;

// The entries of the file opened last: a file replaced while its keys are
// read cannot mix two versions.
std::vector<IniEntry> g_entries;
// The path of the file they were read from, as its folder spells it.
std::string g_openedPath;

// The directory and the file name of a path written with '/' or '\'.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    *directory = ".";
    *name = path;
    return;
  }
  *directory = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
}

// The entry of directory whose name equals name without regard to ASCII
// letter case: the exact name first, then the first in byte order.
bool FindCaseless(const std::string& directory, const std::string& name, std::string* found) {
  if (name.empty()) return false;
  const std::string exact = directory + "/" + name;
  if (access(exact.c_str(), F_OK) == 0) {
    *found = exact;
    return true;
  }
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> matches;
  while (const struct dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) matches.push_back(entry->d_name);
  }
  closedir(dir);
  if (matches.empty()) return false;
  *found = directory + "/" + *std::min_element(matches.begin(), matches.end());
  return true;
}

// The text of a regular file; false for anything else (a directory, a FIFO
// that would block, a device). Never waits for a writer.
bool ReadRegularFile(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  text->clear();
  char chunk[4096];
  while (ok && text->size() < kMaxIniBytes) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0) ok = false;
    if (got <= 0) break;
    text->append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  if (text->size() > kMaxIniBytes) text->resize(kMaxIniBytes);
  return ok;
}

// The entries of the file at path; a file that cannot be found or read reads
// as an empty one, as on Windows. `found` is the path of the file read.
std::vector<IniEntry> ReadIni(const char* path, std::string* found) {
  if (path == nullptr) return {};
  std::string directory, name, text;
  SplitPath(path, &directory, &name);
  if (!FindCaseless(directory, name, found) || !ReadRegularFile(*found, &text)) return {};
  return ParseIniText(text);
}

}  // namespace

char OsPathSeparator() { return '/'; }

size_t OsCurrentFolder(char* buffer, size_t size) {
  char* folder = getcwd(nullptr, 0);
  if (folder == nullptr) return 0;
  const size_t length = strlen(folder);
  const bool fits = length < size;
  if (fits) memcpy(buffer, folder, length + 1);
  free(folder);
  return fits ? length : 0;
}

bool OsIniFullPath(const std::string& name, std::string& path, std::string& why) {
  path = name;
  if (name.empty() || name[0] != '/') {
    char* folder = getcwd(nullptr, 0);
    if (folder == nullptr) {
      why = std::string("the current folder cannot be read: ") + strerror(errno);
      return false;
    }
    path = std::string(folder) + "/" + name;
    free(folder);
  }
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return true;
  why = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
  return false;
}

bool OsOpenIniFile(const char* path) {
  std::string found;
  g_entries = ReadIni(path, &found);
  g_openedPath = !found.empty() ? found : path != nullptr ? path : "";
  return IniHasSection(g_entries);
}

std::string OsOpenedIniPath() { return g_openedPath; }

std::vector<std::string> OsIniSections() { return IniSectionsOf(g_entries); }

std::vector<std::string> OsIniKeys(const char* section) { return IniKeysOf(g_entries, section); }

void OsReadIniValue(const char* section, const char* key, int32_t defaultValue, OsIniValue* value) {
  IniValueOf(g_entries, section, key, defaultValue, value);
}
