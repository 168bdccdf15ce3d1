#pragma once
// The floor of the club room as the plug-in knows it: 111 columns by 103 rows
// of heights in centimetres, row after row, one cell every 0.4 m from world
// (459, -88). A cell's point is its grid corner; kNoFloor marks a cell with no
// floor (walls, furniture, the space beyond the building).
//
// Every function takes the grid as a view, so the same engine serves the
// built-in table, a grid a test or the simulator makes up, and no table at
// all. Which grid is in use is the caller's business.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "club/club_local_transform.h"
#include "club/club_vec.h"

namespace club {

inline constexpr int32_t kClubFloorColumns = 111;
inline constexpr int32_t kClubFloorRows = 103;
inline constexpr int32_t kClubFloorCells = kClubFloorColumns * kClubFloorRows;
inline constexpr int16_t kNoFloor = -32768;

// A read-only view of the heights. A default-made view has no table: every
// cell reads as no floor, so nothing is walkable and no path is found.
class ClubFloorGrid {
 public:
  constexpr ClubFloorGrid() = default;
  constexpr explicit ClubFloorGrid(std::span<const int16_t, kClubFloorCells> heights) : heights_(heights.data()) {}

  constexpr bool HasTable() const { return heights_ != nullptr; }

  // kNoFloor for a cell without floor, for an index outside the grid and for
  // every cell of a view without table.
  constexpr int16_t Height(int32_t cell) const {
    if (heights_ == nullptr || cell < 0 || cell >= kClubFloorCells) return kNoFloor;
    return heights_[cell];
  }

 private:
  const int16_t* heights_ = nullptr;
};

constexpr bool IsFloorCellIndex(int32_t cell) { return cell >= 0 && cell < kClubFloorCells; }

// The two floor zones peds are never sent to, though they have floor: the DJ
// booth, where the DJ's own spot is, and the strips beside it.
constexpr bool IsInExcludedFloorZone(ClubLocalPoint p) {
  const float av = p.v < 0.0f ? -p.v : p.v;
  const bool booth = 0.96f < p.u && p.u < 2.34f && av < 1.1f;
  const bool besideBooth = -0.08f < p.u && p.u < 2.38f && 2.53f < av && av < 5.07f;
  return booth || besideBooth;
}

// The cell's point: x and y of its corner, z = height / 100 + 8.95 m, each in
// single precision and in that order. Empty for an index outside the grid; a
// cell without floor has a point far below the room.
std::optional<Vec3> FloorCellPoint(const ClubFloorGrid& grid, int32_t cell);

// Has floor and its point lies in no excluded zone. False outside the grid.
bool IsFloorCellWalkable(const ClubFloorGrid& grid, int32_t cell);

// The walkable cell nearest to p, a height difference weighing three times a
// horizontal one (dx^2 + dy^2 + 9 dz^2). Only a strictly smaller distance
// replaces the best so far, so of equally near cells the lowest index wins.
// -1 when nothing is walkable, and for a point with a coordinate that is not
// finite, which is near no cell.
int32_t NearestFloorCell(const ClubFloorGrid& grid, Vec3 p);

// The counts the known facts of the surveyed floor are stated in.
struct ClubFloorGridCounts {
  int32_t floor = 0;
  int32_t at94 = 0, at144 = 0, at244 = 0;
  int32_t outsideRoom = 0;  // floor cells whose point is outside the room's box
  int32_t excluded = 0;     // floor cells in the booth's zones
  int32_t outOfRange = 0, firstOutOfRange = -1;  // heights outside 94..244 cm
  // Cells of the 144 and 244 cm levels inside the room but beyond their
  // known extents.
  int32_t astray144 = 0, firstAstray144 = -1;
  int32_t astray244 = 0, firstAstray244 = -1;
  int32_t Walkable() const { return floor - excluded; }
};
ClubFloorGridCounts CountClubFloorGrid(const ClubFloorGrid& grid);

// The surveyed floor is known by a handful of counts and extents. Returns the
// first of them the grid fails, named with what was found instead, or nothing
// when it meets them all. A grid that fails one is not the club's floor.
std::optional<std::string> CheckClubFloorGridFacts(const ClubFloorGrid& grid);

// The same facts, each count allowed to differ from the stated one by up to
// `tolerance` cells: the facts that differ within it, each named with both
// counts, and the first one that differs by more (nothing when none does).
struct ClubFloorJudgement {
  std::vector<std::string> deviations;
  std::optional<std::string> failed;
};
ClubFloorJudgement JudgeClubFloorGrid(const ClubFloorGridCounts& counts, int32_t tolerance);

// The one line that says where the grid in use came from ("built in",
// "surveyed") and what it holds.
std::string ClubFloorGridSourceLine(std::string_view source, const ClubFloorGridCounts& counts);

// A table for the shell to use: the grid has a table only when the values
// are exactly one grid's worth and meet every fact; otherwise it has none and
// the reason says why: "not built in" for no values at all, else the size or
// the failed fact. The reason is empty when the grid is usable.
struct AdoptedClubFloorGrid {
  ClubFloorGrid grid;
  std::string unavailableReason;
};
AdoptedClubFloorGrid AdoptClubFloorTable(std::span<const int16_t> heights);

// The table built into the plug-in (club_floor_grid_values.inc), adopted.
AdoptedClubFloorGrid LoadBuiltInClubFloorGrid();
// Whether the plug-in was built with any values in that table at all (they
// may still fail the facts).
bool HasBuiltInClubFloorValues();

// The one log line for a floor grid that cannot be used.
std::string ClubFloorGridUnavailableLine(std::string_view reason);

}  // namespace club
