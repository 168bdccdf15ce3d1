/*
 * Turns release codes into their printed words and coordinates into printable integers.
 */
#include "city/records.h"

#include <cmath>

namespace city {

const char* ReleaseReasonText(int32_t reason) {
  switch (reason) {
    case kReleasePlayer: return "player";
    case kReleaseDamaged: return "damaged";
    case kReleaseDriverDead: return "driver-dead";
    case kReleaseDriverGone: return "driver-gone";
    default: return "kept";
  }
}

int32_t TruncatedCoordinate(float value) {
  // Values at or past 2147483520, the largest float below 2^31, give 0 rather than an out-of-range
  // cast.
  if (!std::isfinite(value) || std::fabs(value) >= 2147483520.0f) return 0;
  return static_cast<int32_t>(value);
}

}  // namespace city
