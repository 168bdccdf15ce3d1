#pragma once
// The decisions of walking a club ped along a floor path, apart from the
// game: when it has arrived, which waypoint it aims at, when it is ordered
// again, and when it is stuck and needs a fresh path. The shell reads the
// ped's position into these records, gives the order to the ped and copies
// the walk back into the actor's record.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

namespace club {

// The path fields of an actor's record.
struct ClubPathWalk {
  std::vector<Vec3> path;
  int32_t pathIndex = 0;       // next waypoint
  uint64_t nextOrderAt = 0;    // ms
  uint64_t progressAt = 0;     // ms: last time the ped got anywhere
  Vec3 progressPos;            // where it was then
};

// What to tell the ped: walk (objective 24, move state 2) or run (25, 4)
// towards the point and seek it to within the distance.
struct ClubPedOrder {
  Vec3 point;
  int32_t objective = 24;
  float seekDistance = 0.3f;
  int32_t moveState = 2;
};

struct ClubPathStep {
  bool arrived = false;
  std::optional<ClubPedOrder> order;
  bool rebuilt = false;  // the ped was stuck; walk.path is a fresh path from where it stands
};

// Within 0.45 m of the target across and under 0.9 m above or below it.
bool IsAtClubPathTarget(Vec3 ped, Vec3 target);

// One step of walking towards the target along walk.path, at time now. An
// empty path, or one walked past its end, aims straight at the target. The
// ped is ordered at most every 600 ms; after more than 4000 ms without
// moving 0.28 m (the square root of 0.08) it gets a fresh path from the grid.
ClubPathStep StepClubPathWalk(ClubPathWalk& walk, const ClubFloorGrid& grid, Vec3 ped, Vec3 target, bool run,
                              uint64_t now);

// The nine rays that must all be clear for the corridor from one point to
// another to be clear, in the order they are to be tested: heights -0.65, 0
// and +0.55 m, and within each the sides -0.22, 0 and +0.22 m (to the left of
// the way from `from` to `to` for a positive side).
struct ClubRay {
  Vec3 from;
  Vec3 to;
};
std::array<ClubRay, 9> ClubCorridorRays(Vec3 from, Vec3 to);

}  // namespace club
