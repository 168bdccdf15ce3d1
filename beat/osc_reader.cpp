/*
 * Parses a subdivision number by first checking its characters, then using either an exact integer
 * division or std::from_chars for long digit runs.
 */
#include "beat/osc_reader.h"

#include <charconv>

namespace beat {

bool ParseOscDecimal(std::string_view text, double& value) {
  size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      ++digits;
    else if (c == '.')
      ++points;
    else
      return false;
  }
  if (digits == 0 || points > 1) return false;
  // With 15 digits at most, the mantissa stays below 10^15, which is under 2^53. For example,
  // "1.5" gives 15 / 10 = 1.5.
  if (digits <= 15) {
    // Both parts are exact in a double, so one division rounds correctly.
    uint64_t mantissa = 0, scale = 1;
    bool fraction = false;
    for (char c : text) {
      if (c == '.') {
        fraction = true;
        continue;
      }
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      if (fraction) scale *= 10;
    }
    value = static_cast<double>(mantissa) / static_cast<double>(scale);
    return true;
  }
  // Longer texts go to from_chars in fixed format, which must consume the whole text and give a
  // finite value.
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace beat
