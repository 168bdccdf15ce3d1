#include "city/records.h"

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

}  // namespace city
