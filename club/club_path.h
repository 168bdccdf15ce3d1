#pragma once
// Shortest walks over the club floor. A step goes to one of the eight
// neighbouring cells that is walkable and at most 55 cm higher or lower; a
// diagonal step also needs both cells beside it walkable, so a ped never cuts
// the corner of a wall, the booth or a drop. Orthogonal steps cost 1, diagonal
// ones 1.414214.
//
// The search is A* with the straight distance to the goal as its estimate,
// open entries ordered by (estimate, cell index) so that of equal estimates
// the lower index is expanded first. It keeps no closed set: a cell reached
// again more cheaply is pushed and expanded again. Each call allocates its
// own arrays; paths are asked for on state changes, not every frame.
#include <cstdint>
#include <vector>

#include "club/club_floor_grid.h"
#include "club/club_vec.h"

namespace club {

inline constexpr int32_t kClubPathMaxClimbCm = 55;
inline constexpr float kClubPathDiagonalCost = 1.414214f;

// Cells from start to goal, both included; one cell when they are the same.
// Empty when either is not a walkable cell of the grid or the goal cannot be
// reached.
std::vector<int32_t> FindClubCellPath(const ClubFloorGrid& grid, int32_t start, int32_t goal);

// From the cell nearest `from` to the cell nearest `to` (NearestFloorCell), as
// the cells' points. Empty when either end has no nearest cell or there is no
// way through; the follower then walks straight at its target.
std::vector<Vec3> FindClubPath(const ClubFloorGrid& grid, Vec3 from, Vec3 to);

}  // namespace club
