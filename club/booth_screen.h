#pragma once
// The DJ booth screen, once per game-process frame.
#include "core/frame_context.h"

namespace club {

void UpdateBoothScreen(const core::FrameContext& frame);

}  // namespace club
