#pragma once
// The game-facing steps the club's security shares between its response and
// its escort: moving a ped to a point as the game does it, stopping its
// motion, its collision and control flags, and setting it on the player.
#include <cstdint>

#include "club/club_vec.h"
#include "game/entity.h"

namespace club {

// Through the entity's own "move to a point" (vtable slot 11); false when its
// vtable cannot be read.
bool MovePedTo(CPed* ped, Vec3 point);
void ZeroMoveSpeed(CPed* ped);
// Objective 8 (attack) against the player, then the game's follow-up call with
// the player.
void SetOnPlayer(CPed* ped, CPed* player);
// The club's "left alone" flags off (+0x14E bit 0x02 set, +0x150 bit 0x01
// cleared) for an actor that fights, and back on for one at its spot.
void MarkFighting(CPed* ped);
void MarkAtSpot(CPed* ped);
// The ped's distance to another across, squared.
float HorizontalDistanceSquared(const CPed* a, const CPed* b);

}  // namespace club
