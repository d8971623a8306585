// Sets TZ for the life of a scope and restores what was there.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <string>

class TzScope {
 public:
  explicit TzScope(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TzScope() {
    if (had_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TzScope(const TzScope&) = delete;
  TzScope& operator=(const TzScope&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};
