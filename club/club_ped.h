#pragma once
// What the club reads and writes on its own peds beyond the ped layout:
// where a ped stands, which way it faces, the orders that send it somewhere,
// whether a record's ped is still the record's, and the game's frame step
// that turning speeds scale with.
#include <cstdint>

#include "club/club_path_follow.h"
#include "club/club_vec.h"
#include "club/records.h"
#include "game/entity.h"
#include "game/pool.h"

namespace club {

Vec3 PedPosition(const CPed* ped);
void PlacePed(CPed* ped, Vec3 position);

// Turns the ped's matrix about z to the heading and makes it both the
// current and the wanted rotation.
void SetPedHeading(CPed* ped, float heading);

// The order as the game takes it: the objective towards the point, the seek
// of it, then the move state.
void OrderPed(CPed* ped, const ClubPedOrder& order);

// The game's frame time step in 1/50 s; 0 when it cannot be read, which
// turns nothing.
float GameFrameStep();

// The record's ped while its handle still names it in the pool; null for a
// record without ped, a stale handle or no pool. Only a ped found this way
// may be touched.
CPed* RecordPed(const ActorRecord& record, const game::PoolView* pool);

}  // namespace club
