#pragma once
// Which club peds hold a cosmetic smoking prop, decided once per game-process frame.
#include "core/frame_context.h"

namespace club {

void UpdateSmokingInference(const core::FrameContext& frame);

}  // namespace club
