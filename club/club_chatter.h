#pragma once
// The club's chatter and shouts, once per game-process frame, right after the crowd.
#include <cstdint>

#include "core/frame_context.h"
#include "game/pool.h"

namespace club {

void UpdateClubChatter(const core::FrameContext& frame);

// The crowd's shouts of a choreography, from the crowd driver each frame.
void UpdateCrowdShouts(uint64_t now, const game::PoolView* pool, bool inRoom);

}  // namespace club
