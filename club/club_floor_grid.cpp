#include "club/club_floor_grid.h"

#include <cmath>
#include <initializer_list>

#include "club/club_room.h"

namespace club {

namespace {

// Empty until the surveyed heights are added; an initializer list, unlike an
// array, may be empty, and its literals are checked to fit 16 bits.
constexpr std::initializer_list<int16_t> kBuiltInHeights = {
#include "club/club_floor_grid_values.inc"
};
static_assert(kBuiltInHeights.size() == 0 || kBuiltInHeights.size() == kClubFloorCells,
              "club_floor_grid_values.inc holds no value or exactly 11433");

Vec3 CellPoint(int32_t cell, int16_t height) {
  const int32_t column = cell % kClubFloorColumns;
  const int32_t row = cell / kClubFloorColumns;
  const float x = 459.0f + 0.4f * static_cast<float>(column);
  const float y = -88.0f + 0.4f * static_cast<float>(row);
  float z = static_cast<float>(height) * 0.01f;
  z += 8.0f;
  z += 0.95f;
  return {x, y, z};
}

bool IsWalkable(int32_t cell, int16_t height) {
  if (height == kNoFloor) return false;
  const Vec3 p = CellPoint(cell, height);
  return !IsInExcludedFloorZone(WorldToClubLocal(p.x, p.y));
}

std::string Found(std::string_view fact, int32_t found) {
  return std::string(fact) + " (found " + std::to_string(found) + ")";
}

std::string AtCell(std::string_view fact, int32_t cell, int32_t height) {
  return std::string(fact) + " (cell " + std::to_string(cell) + " at " + std::to_string(height) + " cm)";
}

}  // namespace

std::optional<Vec3> FloorCellPoint(const ClubFloorGrid& grid, int32_t cell) {
  if (!IsFloorCellIndex(cell)) return std::nullopt;
  return CellPoint(cell, grid.Height(cell));
}

bool IsFloorCellWalkable(const ClubFloorGrid& grid, int32_t cell) { return IsWalkable(cell, grid.Height(cell)); }

int32_t NearestFloorCell(const ClubFloorGrid& grid, Vec3 p) {
  if (!grid.HasTable() || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return -1;
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    const int16_t height = grid.Height(cell);
    if (!IsWalkable(cell, height)) continue;
    const Vec3 q = CellPoint(cell, height);
    const float dx = q.x - p.x;
    const float dy = q.y - p.y;
    const float dz = q.z - p.z;
    const float distance = dx * dx + dy * dy + 9.0f * (dz * dz);
    if (best < 0 || distance < bestDistance) {
      best = cell;
      bestDistance = distance;
    }
  }
  return best;
}

std::optional<std::string> CheckClubFloorGridFacts(const ClubFloorGrid& grid) {
  int32_t floor = 0, at94 = 0, at144 = 0, at244 = 0, outside = 0, excluded = 0;
  int32_t firstOutOfRange = -1, first144Astray = -1, first244Astray = -1;
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    const int16_t h = grid.Height(cell);
    if (h == kNoFloor) continue;
    ++floor;
    if ((h < 94 || h > 244) && firstOutOfRange < 0) firstOutOfRange = cell;
    at94 += h == 94;
    at144 += h == 144;
    at244 += h == 244;
    const Vec3 p = CellPoint(cell, h);
    const ClubLocalPoint local = WorldToClubLocal(p.x, p.y);
    excluded += IsInExcludedFloorZone(local);
    if (!IsInClubRoom(p)) {
      ++outside;
      continue;
    }
    const float av = std::fabs(local.v);
    if (h == 144 && first144Astray < 0 && !(local.u >= -2.3f && local.u <= 18.3f && av <= 10.6f))
      first144Astray = cell;
    if (h == 244 && first244Astray < 0 &&
        !(local.u >= -3.4f && local.u <= 23.7f && local.v >= -20.3f && local.v <= 17.6f))
      first244Astray = cell;
  }
  // The counts with and without floor add up to the whole grid, and walkable
  // cells are the floor cells outside the excluded zones: each pair is one
  // fact.
  if (floor != 5776)
    return "5776 floor cells and 5657 without floor (found " + std::to_string(floor) + " and " +
           std::to_string(kClubFloorCells - floor) + ")";
  if (firstOutOfRange >= 0) return AtCell("floor heights 94..244 cm", firstOutOfRange, grid.Height(firstOutOfRange));
  if (at94 != 2949) return Found("2949 cells at 94 cm", at94);
  if (at244 != 1768) return Found("1768 cells at 244 cm", at244);
  if (at144 != 934) return Found("934 cells at 144 cm", at144);
  if (outside != 1194) return Found("1194 floor cells outside the room", outside);
  if (excluded != 92)
    return "92 floor cells excluded and 5684 walkable (found " + std::to_string(excluded) + " and " +
           std::to_string(floor - excluded) + ")";
  if (first144Astray >= 0)
    return "144 cm floor in the room within u -2.3..18.3 and |v| <= 10.6 (found cell " +
           std::to_string(first144Astray) + ")";
  if (first244Astray >= 0)
    return "244 cm floor in the room within u -3.4..23.7 and v -20.3..17.6 (found cell " +
           std::to_string(first244Astray) + ")";
  return std::nullopt;
}

AdoptedClubFloorGrid AdoptClubFloorTable(std::span<const int16_t> heights) {
  if (heights.empty()) return {ClubFloorGrid{}, "not built in"};
  if (heights.size() != static_cast<size_t>(kClubFloorCells))
    return {ClubFloorGrid{}, Found("11433 heights", static_cast<int32_t>(heights.size()))};
  const ClubFloorGrid grid{heights.first<kClubFloorCells>()};
  if (std::optional<std::string> failed = CheckClubFloorGridFacts(grid)) return {ClubFloorGrid{}, *failed};
  return {grid, std::string()};
}

AdoptedClubFloorGrid LoadBuiltInClubFloorGrid() {
  return AdoptClubFloorTable(std::span<const int16_t>(kBuiltInHeights.begin(), kBuiltInHeights.size()));
}

std::string ClubFloorGridUnavailableLine(std::string_view reason) {
  return "Club floor grid unavailable: " + std::string(reason) + "; paths walk straight, no step-aside or escort";
}

}  // namespace club
