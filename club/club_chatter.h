#pragma once
// The club's chatter and shouts, once per game-process frame, right after the crowd.
#include "core/frame_context.h"

namespace club {

void UpdateClubChatter(const core::FrameContext& frame);

}  // namespace club
