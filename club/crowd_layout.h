#pragma once
// The club's cast: 62 guests and staff with their models, dances, homes,
// headings and roles, placed once and kept for the whole run. Written in the
// room's own coordinates (club/club_local_transform.h) where the room's
// shape decides the spot, in world metres where the game's map does.
#include <cstdint>

namespace club {

constexpr int32_t kClubCastSize = 62;

// The one model substitution the cast goes through: 27 plays as 55, 33 as
// 37, 45 as 15.
int32_t RemapLayoutModel(int32_t model);

// Fills ClubActors with the cast, then spreads the beat slots and video
// poses and keeps dance 227 only where its dancer stands alone on the main
// floor. Does nothing when ClubActors is not empty, so only the first call
// of a run builds it.
void BuildClubLayout();

// Appends a fresh record: the remapped model, the dance, its home at the
// club-local spot (u, v) one metre above z (the layout gives floor heights),
// and the heading.
void AddLayoutActor(int32_t model, int32_t dance, float u, float v, float z, float heading);

}  // namespace club
