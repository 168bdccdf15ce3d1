#pragma once
// A dancing guest that the player walks into steps aside, settles facing the
// player, dances where it stands and later walks back to its spot. The
// decisions are club/club_step_aside.h; this is their game-facing side.
#include <cstdint>

#include "club/club_vec.h"
#include "club/records.h"
#include "game/entity.h"
#include "game/pool.h"

namespace club {

// A step-aside target is safe: in the room within 1.6 m of the guest's
// home, on floor near the guest's height, in sight from the guest, and clear
// of every other club actor (where its ped stands when the pool still names
// it, else its home). The candidate's z is the guest's height.
bool IsSafeStepAsideSpot(const ActorRecord& record, Vec3 pedPosition, Vec3 candidate, const game::PoolView* pool);

// One frame of the step-aside of a dancing guest with a live ped; true when
// it handled the guest this frame (its other upkeep is then skipped). Staff
// and guests without a dance are never handled. frameMs is the time since
// the previous club frame (at most 100 ms).
bool StepAsideGuest(ActorRecord& record, CPed* ped, CPed* player, bool playerPushing, uint32_t frameMs, uint64_t now,
                    const game::PoolView* pool);

}  // namespace club
