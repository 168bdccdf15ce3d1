/*
 * Decides, apart from the game, how a club ped walks a floor path: whether it has arrived, which
 * waypoint it aims at, when the order is given again and when a stalled ped gets a new path.
 * StepClubPathWalk keeps its progress in the ClubPathWalk passed in, so the caller must pass the
 * same record each frame. ClubCorridorRays builds offset rays for testing that a straight leg is
 * clear.
 */
#include "club/club_path_follow.h"

#include <algorithm>
#include <cmath>

#include "club/club_path.h"

namespace club {

bool IsAtClubPathTarget(Vec3 ped, Vec3 target) {
  // 0.2025 is 0.45 squared.
  return core::HorizontalDistanceSquared(ped, target) < 0.2025f && std::fabs(ped.z - target.z) < 0.9f;
}

ClubPathStep StepClubPathWalk(ClubPathWalk& walk, const ClubFloorGrid& grid, Vec3 ped, Vec3 target, bool run,
                              uint64_t now) {
  ClubPathStep step;
  if (IsAtClubPathTarget(ped, target)) {
    step.arrived = true;
    return step;
  }

  // A record's index is only ever advanced from 0, but it is a plain field:
  // a negative one must not index the path.
  walk.pathIndex = std::max(walk.pathIndex, 0);
  const int32_t count = static_cast<int32_t>(walk.path.size());
  // Each waypoint within 0.5 m (0.25 squared) is passed over, several in one call if the ped has
  // walked past them.
  while (walk.pathIndex < count &&
         core::HorizontalDistanceSquared(ped, walk.path[static_cast<size_t>(walk.pathIndex)]) < 0.25f)
    ++walk.pathIndex;
  const Vec3 aim = walk.pathIndex < count ? walk.path[static_cast<size_t>(walk.pathIndex)] : target;

  if (now >= walk.nextOrderAt) {
    // nextOrderAt starts at 0, so the first step always gives an order.
    walk.nextOrderAt = now + 600;
    step.order = ClubPedOrder{aim, run ? 25 : 24, 0.3f, run ? 4 : 2};
  }

  // Moving more than about 0.28 m resets the stall clock and returns early, so a rebuild is only
  // considered for a ped that has hardly moved.
  if (core::HorizontalDistanceSquared(ped, walk.progressPos) > 0.08f) {
    walk.progressPos = ped;
    walk.progressAt = now;
    return step;
  }
  if (now > walk.progressAt + 4000) {
    walk.path = FindClubPath(grid, ped, target);
    walk.pathIndex = 0;
    // Resetting progressAt makes the next rebuild wait another 4000 ms.
    walk.progressAt = now;
    step.rebuilt = true;
  }
  return step;
}

std::array<ClubRay, 9> ClubCorridorRays(Vec3 from, Vec3 to) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  // The clamp avoids dividing by zero when the points coincide across.
  const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.01f);
  const float nx = dx / length;
  const float ny = dy / length;
  std::array<ClubRay, 9> rays;
  size_t i = 0;
  for (const float height : {-0.65f, 0.0f, 0.55f}) {
    for (const float side : {-0.22f, 0.0f, 0.22f}) {
      // (-ny, nx) is the direction turned 90 degrees to the left, so a positive side offsets to
      // the left.
      rays[i++] = {{from.x - ny * side, from.y + nx * side, from.z + height},
                   {to.x - ny * side, to.y + nx * side, to.z + height}};
    }
  }
  return rays;
}

}  // namespace club
