/*
 * Maps 32-bit hashes to unit floats in [0, 1) and to integer ranges.
 */
#include "club/crowd_hash.h"

namespace club {

// The top 24 bits fit a float exactly: h >> 8 = 0x800000 gives 0.5.
float HashUnit(uint32_t h) { return static_cast<float>(h >> 8) * 0x1p-24f; }

float HashUnit3(uint32_t a, uint32_t b, uint32_t c) { return HashUnit(MixHash3(a, b, c)); }

int32_t HashToRange(uint32_t h, int32_t lo, int32_t hi) {
  const int64_t width = static_cast<int64_t>(hi) - static_cast<int64_t>(lo);
  const float offset = HashUnit(h) * static_cast<float>(width);
  return static_cast<int32_t>(static_cast<int64_t>(lo) + static_cast<int64_t>(offset));
}

}  // namespace club
