#include "club/bike_stand.h"

namespace club {

// The bike stand arrives with the club; until then nothing is parked or moved.
void UpdateBikeStand(const core::FrameContext&) {}

}  // namespace club
