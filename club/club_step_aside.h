#pragma once
// The decisions of a dancing guest stepping aside for the player who walks
// into it, apart from the game: whether it is being bumped, where it may step,
// how far, how long it settles and waits, and how it turns to face the
// player meanwhile. The line-of-sight test of a spot and every order to the
// ped stay with the shell.
#include <cstdint>
#include <span>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

namespace club {

// The player walks into the guest: heights under 1.0 m apart, the player
// pushing (a movement key or the stick, on foot, in the room, not escorted),
// the guest between 0.001 and 0.8 m away and ahead of the player's forward
// direction (-sin heading, cos heading) within about 50 degrees (cosine at
// least 0.64).
bool IsPlayerBumpingGuest(Vec3 player, float playerHeading, Vec3 guest, bool playerPushing);

// Step-aside targets around the guest at the given distance, in order of
// preference: sideways away from the player's line of walking, sideways and
// a little ahead, sideways and a little back, then the same to the other
// side. A target ahead of the player within 0.55 m of its line of walking is
// left out; targets behind the player are kept.
std::vector<Vec2> BuildStepAsidePath(float playerX, float playerY, float playerHeading, float guestX, float guestY,
                                     float distance);

// The checks of one target that need no game call: in the room, within 1.6 m
// of the guest's home, and on floor: its nearest walkable cell is within
// 0.3 m across and under 0.35 m above or below the guest. The candidate's z
// is the guest's height.
bool IsStepAsideSpotOnFloor(const ClubFloorGrid& grid, Vec3 home, Vec3 guest, Vec3 candidate);

// Another club actor as the spot check sees it: where it stands (its live
// ped, or its home when it has none), its home, and whether it keeps its
// home clear (a guest dancing 227 that has not stepped aside itself).
struct StepAsideNeighbour {
  Vec3 position;
  Vec3 home;
  bool keepsHomeClear = false;
};

// Every actor standing under 1.4 m above or below the guest is at least
// 0.65 m from the candidate, and one that keeps its home clear also 1.6 m
// from that home.
bool IsStepAsideSpotClearOfOthers(Vec3 guest, Vec3 candidate, std::span<const StepAsideNeighbour> others);

// The step's random draws, from the step count and the model.
float StepAsideFirstDistance(uint32_t stepCount, int32_t model);  // [0.5, 1.0) m; 0.5 m is tried next
uint32_t StepAsideSettleMs(uint32_t stepCount, int32_t model);    // 650..1099
uint32_t StepAsideReturnCheckMs(uint32_t stepCount, int32_t model);  // 7000..11999

// The heading of a settling guest after one frame of turning towards the
// player at 3 rad/s; gameFrameStep is the game's frame step in 1/50 s.
float TurnTowardsPlayer(float heading, Vec3 guest, Vec3 player, float gameFrameStep);

}  // namespace club
