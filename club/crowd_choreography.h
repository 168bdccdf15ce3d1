#pragma once
// What the guests do while the DJ's beat is away: pairs and trios, moves and
// pauses, shouts, and the return to dancing when the beat comes back. Driven
// by the crowd driver in this order each frame: regroup, the DJ-state edge,
// then each guest.
#include <cstdint>

#include "club/records.h"
#include "game/entity.h"
#include "game/pool.h"

namespace club {

void RegroupPartnerlessGuests(uint64_t now, const game::PoolView* pool);
// A new plan; stoppedAfterLive when the beat had been live before it stopped.
void UpdateCrowdMusicState(uint64_t now, bool stoppedAfterLive, const game::PoolView* pool);
void ResumeDancingOnBeat(uint64_t now);
// True when the choreography drove the guest's animation this frame; false
// leaves the guest to its own dance.
bool UpdateGuestDance(ActorRecord& record, uint32_t index, CPed* ped, uint64_t now, const game::PoolView* pool);

}  // namespace club
