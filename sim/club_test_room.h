#pragma once
// A made-up club floor for tests and the simulator. It is not the club's
// floor and must never be shipped as one: the plug-in's own table holds the
// surveyed heights or nothing.
//
// It meets every known count and extent of the surveyed floor (so the facts
// check passes on it), every spot of the crowd layout stands a few
// centimetres above it, and it has the shape such a floor has: a sunken
// 94 cm dance floor with raised 144 cm sides, a 144 cm stage with the DJ
// booth at the near end, a 244 cm gallery along three walls reached by
// ramps, a bar on the gallery, lounges, no-floor walls, a passage out
// through the street wall to the street in front of the door (the way an
// escort leaves), and floor outside the room's walls. The collision of
// sim/scenario/club_interior.h is this room built in solids: a survey of it
// gives these heights, cell for cell.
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
