#pragma once
// Keeps the club dancers on the beat, once per game-process frame.
#include "core/frame_context.h"

namespace club {

void UpdateDanceSync(const core::FrameContext& frame);

}  // namespace club
