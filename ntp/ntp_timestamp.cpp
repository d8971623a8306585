/*
 * Converts file times to NTP timestamps and turns stamp differences and short-format values into
 * milliseconds, using the 32-bit fraction scale throughout.
 */
#include "ntp/ntp_timestamp.h"

namespace {

constexpr uint64_t kFileUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 to 1900-01-01.
constexpr uint64_t kSeconds1601To1900 = 9435484800ull;
constexpr double kFractionPerSecond = 4294967296.0;

}  // namespace

NtpTimestamp NtpFromFileTime(uint64_t fileTime) {
  const uint64_t seconds = fileTime / kFileUnitsPerSecond;
  const uint64_t rest = fileTime % kFileUnitsPerSecond;
  // Unsigned subtraction keeps the seconds modulo 2^32 (the era) even before 1900.
  const uint32_t eraSeconds = static_cast<uint32_t>(seconds - kSeconds1601To1900);
  // rest is below 10^7, so the shift stays under 2^56 without overflow; half a second, rest
  // 5000000, gives fraction 2^31.
  const uint64_t fraction = (rest << 32) / kFileUnitsPerSecond;
  return (static_cast<uint64_t>(eraSeconds) << 32) | fraction;
}

double NtpDifferenceMs(NtpTimestamp later, NtpTimestamp earlier) {
  // Reading the wrapped unsigned difference as signed makes a stamp earlier than the other come
  // out negative.
  const int64_t difference = static_cast<int64_t>(later - earlier);
  return static_cast<double>(difference) * 1000.0 / kFractionPerSecond;
}

double NtpShortToMs(uint32_t value) { return value * 1000.0 / 65536.0; }
