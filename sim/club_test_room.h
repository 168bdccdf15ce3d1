#pragma once
// A made-up club floor for tests and the simulator. It is not the club's
// floor and must never be shipped as one: the plug-in's own table holds the
// surveyed heights or nothing.
//
// It meets every known count and extent of the surveyed floor (so the facts
// check passes on it) and has the shape such a floor has: a 94 cm main
// floor, a 144 cm dance floor a step above it, a 244 cm gallery along two
// walls reached by ramps, no-floor walls, a booth desk, a bar along the
// street-side wall, and floor outside the room's walls.
#include <cstdint>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

namespace sim {

// The heights, generated once.
const std::vector<int16_t>& ClubTestRoomHeights();
club::ClubFloorGrid ClubTestRoomGrid();

// Two opposite corners of its walkable floor, with a path between them over
// the main floor, a ramp and the gallery.
club::Vec3 ClubTestRoomNearCorner();
club::Vec3 ClubTestRoomFarCorner();

}  // namespace sim
