#pragma once
// The private taxi's per-frame entry; it decides for itself whether the taxi
// runs: on 1.0 EN, while the game is not paused and [Club] LocalCrowd is on;
// with LocalCrowd off only the cab it was driving is braked to a stop.
#include "core/frame_context.h"

namespace taxi {

// In this order: the road graph export, the latest step, the radar blips,
// the drive, boarding and leaving, the cosmetic driver, and the exit button
// of a locked-in passenger.
void UpdatePrivateTaxi(const core::FrameContext& frame);

}  // namespace taxi
