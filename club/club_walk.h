#pragma once
// The club's peds on their floor: the floor grid in use, paths over it,
// walking a ped along one, the corridor test of the escort and sending an
// actor back to its spot. Game thread only, on 1.0 EN.
//
// The floor is the table built into the plug-in when it holds the surveyed
// heights and meets their facts. Without one every cell reads as no floor:
// no nearest cell, empty paths (a follower walks straight at its target),
// no step-aside and no escort. That is said once, the first time the floor
// is asked for.
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"
#include "club/records.h"

namespace club {

// The floor grid in use; the first call looks at the built-in table.
const ClubFloorGrid& ClubFloor();

#if !defined(_WIN32)
// Host only (tests, the simulator): the grid to use from now on in place of
// the built-in table, with no check of its facts. The caller keeps its
// heights alive.
void InstallClubFloorGridForHost(ClubFloorGrid grid);
#endif

// FindClubPath over the floor in use.
std::vector<Vec3> FindClubPath(Vec3 from, Vec3 to);

// One step of walking the record's ped along its path towards the target
// (running with run set): true once it is there, and then nothing is
// ordered. Orders go out at most every 600 ms; a ped that has not got
// anywhere for 4000 ms gets a fresh path from where it stands. False for a
// record whose ped is gone.
bool FollowClubPath(ActorRecord& record, Vec3 target, bool run);

// All nine rays of the corridor from one point to another are clear of
// buildings, objects and dummies.
bool IsCorridorClear(Vec3 from, Vec3 to);

// Sends a living club actor other than the DJ back to its home: stopped,
// returning (state 4) and busy, with a fresh path. Nothing for a record
// whose ped is gone or reads no health.
void ReturnActorToSpot(ActorRecord& record);

}  // namespace club
