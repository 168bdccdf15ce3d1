#pragma once
// The join fade: hides the scene while the player arrives in the club.
#include "core/frame_context.h"

namespace club {

// Once per game-process frame, after the club chatter.
void UpdateJoinFade(const core::FrameContext& frame);

// drawHudEvent, "after" list, after DrawMenuPanel: the join fade.
void OnDrawJoinFade();

// While the fade holds the arrival (it has run, is switched on and holds or
// loads), the crowd's peds are created without spacing.
bool JoinFadeWantsUnspacedCreation();

}  // namespace club
