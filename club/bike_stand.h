#pragma once
// The club's bike stand, once per game-process frame.
#include "core/frame_context.h"

namespace club {

void UpdateBikeStand(const core::FrameContext& frame);

}  // namespace club
