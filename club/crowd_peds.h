#pragma once
// The crowd's peds in the game: placing a new one, hiding one, putting one
// back at its home as if new, swapping a wrong skin back, and restoring the
// local player after the private server's respawn order. Club peds are never
// deleted: hidden ones stay in the game's pool and are reset in place.
#include <cstdint>

#include "club/records.h"
#include "game/entity.h"
#include "game/pool.h"

namespace club {

// Asks the game to stream the record's model in (a special character by its
// name).
void RequestActorModel(const ActorRecord& record);

// A ped the game has just made for the record: full health, the flags the
// club keeps on its peds, collision on, no armour, the player's area, turned
// to the record's heading.
void PrepareCreatedPed(CPed* ped, const ActorRecord& record, const CPed* player);

// Takes the record's ped out of the world, still and invisible, and marks
// the record removed; the ped stays in the pool with its handle.
void HideClubPed(ActorRecord& record, CPed* ped);

// Puts the record's ped back at its home as if new and into the world. Does
// nothing when the record has no ped that its handle still names.
void ResetClubPedInPlace(ActorRecord& record);

// Gives the ped the record's model back, at its home and heading; false
// while the model is not loaded (it is asked for) or cannot be set.
bool RestoreActorSkin(ActorRecord& record, CPed* ped);

// The local player after an authoritative respawn: full health, no armour,
// no dance, standing and solid, playing; counted and logged.
void ApplyAuthoritativeSpawn(CPed* player);

}  // namespace club
