// Test double for platform/random.h: a fixed sequence that looks random
// (splitmix64), so runs repeat exactly.
#include "platform/random.h"

uint64_t OsRandom64() {
  static uint64_t state = 0x0123456789ABCDEFull;
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
