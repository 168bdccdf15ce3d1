#pragma once
// The club crowd's per-frame step (it also applies club control); run once per game-process frame.
#include "core/frame_context.h"

namespace club {

void UpdateLocalCrowd(const core::FrameContext& frame);

}  // namespace club
