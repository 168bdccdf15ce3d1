/*
 * Ties the club's floor grid and path logic to the live peds. ClubFloor settles the grid on its
 * first call and logs the outcome once; FollowClubPath copies a record's walk fields into a
 * ClubPathWalk, steps it, writes them all back, and only then sends any order. ReturnActorToSpot
 * resets those same fields, so the next FollowClubPath begins a fresh walk home.
 */
#include "club/club_walk.h"

#include <string>
#include <utility>

#include "club/club_path.h"
#include "club/club_path_follow.h"
#include "club/club_ped.h"
#include "club/ped_memory.h"
#include "club/state.h"
#include "core/log.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"

namespace club {

namespace {

// The bit of flags14E that the club clears on a ped it sends back, as it
// does when it places or resets one.
constexpr uint8_t kReturnClearedFlag = 0x02;

CPed* LivePed(const ActorRecord& record) {
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  // An unreadable pool passes null, and the record's ped is looked up without it.
  return RecordPed(record, pool ? &*pool : nullptr);
}

}  // namespace

const ClubFloorGrid& ClubFloor() {
  ActiveClubFloor& floor = Club().floor;
  if (!floor.chosen) {
    // Marked chosen before loading, so a missing table is neither retried nor logged again.
    floor.chosen = true;
    AdoptedClubFloorGrid adopted = LoadBuiltInClubFloorGrid();
    floor.grid = adopted.grid;
    // A non-empty reason means no usable table; the grid is still taken from the result, but the
    // source is not set to built in.
    if (!adopted.unavailableReason.empty()) {
      core::WriteLogLine(ClubFloorGridUnavailableLine(adopted.unavailableReason));
    } else {
      floor.source = ClubFloorSource::kBuiltIn;
      core::WriteLogLine(ClubFloorGridSourceLine("built in", CountClubFloorGrid(floor.grid)));
    }
  }
  return floor.grid;
}

#if !defined(_WIN32)
// Replaces the whole floor state and marks it chosen, so ClubFloor never loads the built-in table
// afterwards.
void InstallClubFloorGridForHost(ClubFloorGrid grid) { Club().floor = {true, grid, ClubFloorSource::kHost}; }
#endif

std::vector<Vec3> FindClubPath(Vec3 from, Vec3 to) { return FindClubPath(ClubFloor(), from, to); }

bool FollowClubPath(ActorRecord& record, Vec3 target, bool run) {
  CPed* ped = LivePed(record);
  if (!ped) return false;
  ClubPathWalk walk;
  // The path is moved out and moved back after the step, so the record's path is empty while the
  // step runs.
  walk.path = std::move(record.path);
  walk.pathIndex = record.pathIndex;
  walk.nextOrderAt = record.nextOrderAt;
  walk.progressAt = record.progressAt;
  walk.progressPos = record.progressPos;
  const ClubPathStep step = StepClubPathWalk(walk, ClubFloor(), PedPosition(ped), target, run, platform::TickCount64());
  record.path = ActorPath(std::move(walk.path));
  record.pathIndex = walk.pathIndex;
  record.nextOrderAt = walk.nextOrderAt;
  record.progressAt = walk.progressAt;
  record.progressPos = walk.progressPos;
  // No order goes out on arrival or between the step's order times.
  if (step.order) OrderPed(ped, *step.order);
  return step.arrived;
}

bool IsCorridorClear(Vec3 from, Vec3 to) {
  for (const ClubRay& ray : ClubCorridorRays(from, to)) {
    if (!game::IsLineOfSightClear({ray.from.x, ray.from.y, ray.from.z}, {ray.to.x, ray.to.y, ray.to.z},
                                  game::LineOfSightFlags{}))
      return false;
  }
  return true;
}

void ReturnActorToSpot(ActorRecord& record) {
  CPed* ped = LivePed(record);
  // The negated test also turns away a health that is NaN.
  if (!ped || record.dj || !(*GetPedHealthPtr(ped) > 0.0f)) return;
  MakePedIdle(ped);
  record.state = kActorReturning;
  record.busy = 1;
  ped->flags14E &= static_cast<uint8_t>(~kReturnClearedFlag);
  const Vec3 position = PedPosition(ped);
  record.path = ActorPath(FindClubPath(position, record.home));
  record.pathIndex = 0;
  // A zero order time lets the first walk step order at once, and progress starts now from here,
  // so the no-progress timer counts from the return.
  record.nextOrderAt = 0;
  record.progressAt = platform::TickCount64();
  record.progressPos = position;
  core::LogLine("Club actor returning to assigned spot: model=%d", static_cast<int>(record.model));
}

}  // namespace club
