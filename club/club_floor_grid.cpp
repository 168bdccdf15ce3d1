/*
 * Turns indices of the 111-by-103 floor grid into world points, decides which cells are walkable
 * and finds the walkable cell nearest a point. CountClubFloorGrid tallies a grid in one pass.
 * FactCounts turns those tallies into stated-versus-found pairs. CheckClubFloorGridFacts demands
 * every pair match exactly, while JudgeClubFloorGrid lets each one differ within a tolerance.
 * AdoptClubFloorTable hands out a table only after its size and every fact pass.
 */
#include "club/club_floor_grid.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "club/club_room.h"

namespace club {

namespace {

// Empty until the surveyed heights are added; an initializer list, unlike an
// array, may be empty, and its literals are checked to fit 16 bits.
constexpr std::initializer_list<int16_t> kBuiltInHeights = {
#include "club/club_floor_grid_values.inc"
};
// An empty include still compiles, but any other size must be exactly one grid, so a partial table
// fails the build.
static_assert(kBuiltInHeights.size() == 0 || kBuiltInHeights.size() == kClubFloorCells,
              "club_floor_grid_values.inc holds no value or exactly 11433");

// Cells run row after row: cell 112 is column 1, row 1, at (459.4, -87.6). z is built in separate
// steps, so height 94 gives about 0.94 + 8 + 0.95 = 9.89 m.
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

// A cell without floor is rejected before its point is built, so the point far below the room
// never reaches the zone test.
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

// The index check comes first, because a cell without floor inside the grid still yields a point.
std::optional<Vec3> FloorCellPoint(const ClubFloorGrid& grid, int32_t cell) {
  if (!IsFloorCellIndex(cell)) return std::nullopt;
  return CellPoint(cell, grid.Height(cell));
}

bool IsFloorCellWalkable(const ClubFloorGrid& grid, int32_t cell) { return IsWalkable(cell, grid.Height(cell)); }

int32_t NearestFloorCell(const ClubFloorGrid& grid, Vec3 p) {
  // A NaN coordinate makes every distance NaN, so no comparison is ever smaller and the first
  // walkable cell would win; the early return gives -1 instead.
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
    // With dz² weighted by 9, a cell 0.5 m higher directly below costs 2.25, the same as one 1.5 m
    // away on the same level.
    const float distance = dx * dx + dy * dy + 9.0f * (dz * dz);
    if (best < 0 || distance < bestDistance) {
      best = cell;
      bestDistance = distance;
    }
  }
  return best;
}

ClubFloorGridCounts CountClubFloorGrid(const ClubFloorGrid& grid) {
  ClubFloorGridCounts c;
  // Counts a hit and records its cell only on the first one, so firstCell stays -1 while the count
  // is zero.
  const auto first = [](int32_t& count, int32_t& firstCell, int32_t cell) {
    if (count++ == 0) firstCell = cell;
  };
  for (int32_t cell = 0; cell < kClubFloorCells; ++cell) {
    const int16_t h = grid.Height(cell);
    if (h == kNoFloor) continue;
    ++c.floor;
    // Heights outside the range still go into every other tally below.
    if (h < 94 || h > 244) first(c.outOfRange, c.firstOutOfRange, cell);
    c.at94 += h == 94;
    c.at144 += h == 144;
    c.at244 += h == 244;
    const Vec3 p = CellPoint(cell, h);
    const ClubLocalPoint local = WorldToClubLocal(p.x, p.y);
    c.excluded += IsInExcludedFloorZone(local);
    // The excluded tally above also counts cells outside the room box; only the extent tests skip
    // them.
    if (!IsInClubRoom(p)) {
      ++c.outsideRoom;
      continue;
    }
    const float av = std::fabs(local.v);
    if (h == 144 && !(local.u >= -2.3f && local.u <= 18.3f && av <= 10.6f))
      first(c.astray144, c.firstAstray144, cell);
    if (h == 244 && !(local.u >= -3.4f && local.u <= 23.7f && local.v >= -20.3f && local.v <= 17.6f))
      first(c.astray244, c.firstAstray244, cell);
  }
  return c;
}

namespace {

constexpr int32_t kStatedFloor = 5776;
constexpr int32_t kStatedAt94 = 2949;
constexpr int32_t kStatedAt244 = 1768;
constexpr int32_t kStatedAt144 = 934;
constexpr int32_t kStatedOutside = 1194;
constexpr int32_t kStatedExcluded = 92;
constexpr const char* kRangeFact = "floor heights 94..244 cm";
constexpr const char* k144ExtentFact = "144 cm floor in the room within u -2.3..18.3 and |v| <= 10.6";
constexpr const char* k244ExtentFact = "244 cm floor in the room within u -3.4..23.7 and v -20.3..17.6";

// One fact as a count: what is stated, what the grid has, and the fact named
// with what was found.
struct FactCount {
  int32_t stated;
  int32_t found;
  std::string named;
};

// The facts in the order they are checked. The counts with and without floor
// add up to the whole grid, and walkable cells are the floor cells outside
// the excluded zones: each pair is one fact.
std::vector<FactCount> FactCounts(const ClubFloorGridCounts& c) {
  // Suffix for the facts that state zero cells beyond a bound.
  const auto cells = [](int32_t n) { return " (found " + std::to_string(n) + " cells beyond)"; };
  // CheckClubFloorGridFacts rewrites entries 1, 7 and 8 by position, so the order of this list
  // must not change.
  return {
      {kStatedFloor, c.floor,
       std::to_string(kStatedFloor) + " floor cells and " + std::to_string(kClubFloorCells - kStatedFloor) +
           " without floor (found " + std::to_string(c.floor) + " and " + std::to_string(kClubFloorCells - c.floor) +
           ")"},
      {0, c.outOfRange, kRangeFact + cells(c.outOfRange)},
      {kStatedAt94, c.at94, Found("2949 cells at 94 cm", c.at94)},
      {kStatedAt244, c.at244, Found("1768 cells at 244 cm", c.at244)},
      {kStatedAt144, c.at144, Found("934 cells at 144 cm", c.at144)},
      {kStatedOutside, c.outsideRoom, Found("1194 floor cells outside the room", c.outsideRoom)},
      {kStatedExcluded, c.excluded,
       "92 floor cells excluded and " + std::to_string(kStatedFloor - kStatedExcluded) + " walkable (found " +
           std::to_string(c.excluded) + " and " + std::to_string(c.Walkable()) + ")"},
      {0, c.astray144, k144ExtentFact + cells(c.astray144)},
      {0, c.astray244, k244ExtentFact + cells(c.astray244)},
  };
}

}  // namespace

std::optional<std::string> CheckClubFloorGridFacts(const ClubFloorGrid& grid) {
  const ClubFloorGridCounts c = CountClubFloorGrid(grid);
  std::vector<FactCount> facts = FactCounts(c);
  // The height range and the extents name their first cell astray.
  facts[1].named = AtCell(kRangeFact, c.firstOutOfRange, grid.Height(c.firstOutOfRange));
  facts[7].named = std::string(k144ExtentFact) + " (found cell " + std::to_string(c.firstAstray144) + ")";
  facts[8].named = std::string(k244ExtentFact) + " (found cell " + std::to_string(c.firstAstray244) + ")";
  // The first fact that fails, in list order, is returned. A grid that passes every fact gives
  // nothing.
  for (FactCount& f : facts)
    if (f.found != f.stated) return std::move(f.named);
  return std::nullopt;
}

ClubFloorJudgement JudgeClubFloorGrid(const ClubFloorGridCounts& counts, int32_t tolerance) {
  ClubFloorJudgement judgement;
  for (FactCount& f : FactCounts(counts)) {
    // Subtracting the smaller from the larger gives the distance either way round. Zero means the
    // fact holds and adds no deviation.
    const int32_t off = f.found > f.stated ? f.found - f.stated : f.stated - f.found;
    if (off == 0) continue;
    // The loop stops at the first fact beyond tolerance, so later facts are neither recorded nor
    // judged.
    if (off > tolerance) {
      judgement.failed = std::move(f.named);
      break;
    }
    judgement.deviations.push_back(std::move(f.named));
  }
  return judgement;
}

std::string ClubFloorGridSourceLine(std::string_view source, const ClubFloorGridCounts& c) {
  return "Club floor grid: " + std::string(source) + ", " + std::to_string(c.floor) + " floor cells (" +
         std::to_string(c.at94) + " at 94 cm, " + std::to_string(c.at144) + " at 144 cm, " + std::to_string(c.at244) +
         " at 244 cm), " + std::to_string(c.Walkable()) + " walkable";
}

AdoptedClubFloorGrid AdoptClubFloorTable(std::span<const int16_t> heights) {
  // An empty table reports "not built in". A wrong size reports, for example, "11433 heights
  // (found 100)".
  if (heights.empty()) return {ClubFloorGrid{}, "not built in"};
  if (heights.size() != static_cast<size_t>(kClubFloorCells))
    return {ClubFloorGrid{}, Found("11433 heights", static_cast<int32_t>(heights.size()))};
  // The grid keeps only a pointer into heights, so the caller's storage must outlive the grid it
  // returns.
  const ClubFloorGrid grid{heights.first<kClubFloorCells>()};
  // A failed fact gives a view without a table, and the reason names that fact.
  if (std::optional<std::string> failed = CheckClubFloorGridFacts(grid)) return {ClubFloorGrid{}, *failed};
  return {grid, std::string()};
}

AdoptedClubFloorGrid LoadBuiltInClubFloorGrid() {
  // An empty list takes the "not built in" path in AdoptClubFloorTable.
  return AdoptClubFloorTable(std::span<const int16_t>(kBuiltInHeights.begin(), kBuiltInHeights.size()));
}

bool HasBuiltInClubFloorValues() { return kBuiltInHeights.size() != 0; }

std::string ClubFloorGridUnavailableLine(std::string_view reason) {
  return "Club floor grid unavailable: " + std::string(reason) + "; paths walk straight, no step-aside or escort";
}

}  // namespace club
