#include "club/club_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "club/club_floor_grid.h"
#include "tests/support/club_floor_fixture.h"

namespace {

using club::Vec3;
using clubfloor::Cell;
using clubfloor::HandGrid;
using Cells = std::vector<int32_t>;

constexpr int32_t kColumns = club::kClubFloorColumns;

// The walking rules written out again, as the reference below and the check
// of every step of a found path use them: a step to one of the eight
// neighbours, walkable, at most 55 cm up or down, and a diagonal only with
// both cells beside it walkable.
std::optional<double> StepCost(const club::ClubFloorGrid& grid, int32_t from, int32_t to) {
  const int32_t dr = to / kColumns - from / kColumns;
  const int32_t dc = to % kColumns - from % kColumns;
  if (std::abs(dr) > 1 || std::abs(dc) > 1 || (dr == 0 && dc == 0)) return std::nullopt;
  if (!club::IsFloorCellWalkable(grid, to)) return std::nullopt;
  if (std::abs(grid.Height(to) - grid.Height(from)) > 55) return std::nullopt;
  if (dr != 0 && dc != 0) {
    const int32_t besideA = from + dc;               // same row, next column
    const int32_t besideB = from + dr * kColumns;    // next row, same column
    if (!club::IsFloorCellWalkable(grid, besideA) || !club::IsFloorCellWalkable(grid, besideB)) return std::nullopt;
    return 1.414214;
  }
  return 1.0;
}

std::vector<int32_t> Neighbours(int32_t cell) {
  std::vector<int32_t> out;
  const int32_t r = cell / kColumns, c = cell % kColumns;
  for (int32_t dr = -1; dr <= 1; ++dr)
    for (int32_t dc = -1; dc <= 1; ++dc)
      if ((dr || dc) && r + dr >= 0 && r + dr < club::kClubFloorRows && c + dc >= 0 && c + dc < kColumns)
        out.push_back((r + dr) * kColumns + c + dc);
  return out;
}

// Plain Dijkstra in double precision: the cheapest cost from start to every
// cell, infinity where there is no way.
std::vector<double> ReferenceCosts(const club::ClubFloorGrid& grid, int32_t start) {
  std::vector<double> cost(club::kClubFloorCells, std::numeric_limits<double>::infinity());
  using Entry = std::pair<double, int32_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  cost[start] = 0.0;
  open.push({0.0, start});
  while (!open.empty()) {
    const auto [d, cell] = open.top();
    open.pop();
    if (d > cost[cell]) continue;
    for (int32_t next : Neighbours(cell)) {
      const std::optional<double> step = StepCost(grid, cell, next);
      if (step && d + *step < cost[next]) {
        cost[next] = d + *step;
        open.push({cost[next], next});
      }
    }
  }
  return cost;
}

// The cost of a found path, every step checked against the rules.
::testing::AssertionResult WalkCost(const club::ClubFloorGrid& grid, const Cells& path, int32_t start, int32_t goal,
                                    double& cost) {
  if (path.empty() || path.front() != start || path.back() != goal)
    return ::testing::AssertionFailure() << "the path does not run from start to goal";
  cost = 0.0;
  for (size_t i = 1; i < path.size(); ++i) {
    const std::optional<double> step = StepCost(grid, path[i - 1], path[i]);
    if (!step) return ::testing::AssertionFailure() << "step " << i << " from " << path[i - 1] << " to " << path[i];
    cost += *step;
  }
  return ::testing::AssertionSuccess();
}

// Random walkable start and goal pairs against the reference: the same
// reachability, a lawful walk, and the cheapest cost.
void CompareWithReference(const club::ClubFloorGrid& grid, uint32_t seed, int32_t pairs, int32_t& reachedCount) {
  std::vector<int32_t> walkable;
  for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell)
    if (club::IsFloorCellWalkable(grid, cell)) walkable.push_back(cell);
  ASSERT_FALSE(walkable.empty());
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, walkable.size() - 1);
  for (int32_t i = 0; i < pairs; ++i) {
    const int32_t start = walkable[pick(random)];
    const int32_t goal = walkable[pick(random)];
    const std::vector<double> reference = ReferenceCosts(grid, start);
    const Cells path = club::FindClubCellPath(grid, start, goal);
    if (std::isinf(reference[goal])) {
      EXPECT_TRUE(path.empty()) << start << " -> " << goal << " has no way, yet a path was found";
      continue;
    }
    ++reachedCount;
    double cost = 0.0;
    ASSERT_TRUE(WalkCost(grid, path, start, goal, cost)) << start << " -> " << goal;
    EXPECT_NEAR(cost, reference[goal], 1e-3) << start << " -> " << goal;
  }
}

TEST(FindClubCellPath, CheapestLikeTheReferenceOnTheRoom) {
  int32_t reached = 0;
  CompareWithReference(clubfloor::RoomGrid(), 19, 40, reached);
  EXPECT_GE(reached, 20);  // most of the room is one floor
}

// Grids of blocks at levels 94..244 cm, neighbouring levels 24 to 56 cm
// apart, with no-floor cells strewn over them (the booth zones have floor
// here too, so excluded cells are among them).
HandGrid RandomGrid(std::mt19937& random) {
  const int16_t levels[] = {94, 120, 144, 175, 200, 244};
  std::uniform_int_distribution<int32_t> level(0, 5), blockSize(2, 6), percent(0, 99);
  const int32_t block = blockSize(random);
  const int32_t holes = 5 + percent(random) % 25;
  std::vector<int16_t> blockLevel(static_cast<size_t>((club::kClubFloorRows / block + 1) * (kColumns / block + 1)));
  for (int16_t& h : blockLevel) h = levels[level(random)];
  HandGrid grid;
  for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell) {
    if (percent(random) < holes) continue;
    const int32_t r = cell / kColumns, c = cell % kColumns;
    grid.Set(cell, blockLevel[static_cast<size_t>((r / block) * (kColumns / block + 1) + c / block)]);
  }
  return grid;
}

TEST(FindClubCellPath, CheapestLikeTheReferenceOnRandomGrids) {
  std::mt19937 random(20240519);
  int32_t reached = 0;
  for (int32_t g = 0; g < 8; ++g) {
    const HandGrid grid = RandomGrid(random);
    CompareWithReference(grid.View(), 1000 + static_cast<uint32_t>(g), 12, reached);
  }
  EXPECT_GE(reached, 24);
}

TEST(FindClubCellPath, ExactPaths) {
  struct Case {
    const char* name;
    HandGrid grid;
    Cells expected;  // with start first and goal last
  } cases[] = {
      {"straight along a row", HandGrid::FromPicture(5, 5, {"S..G"}), {Cell(5, 5), Cell(5, 6), Cell(5, 7), Cell(5, 8)}},
      // Two walks cost 1 + 1.414214; after the straight first step the
      // estimate left (the true root of 2) is the smaller, so it goes first.
      {"a straight step before a diagonal", HandGrid::FromPicture(10, 10, {"S..", "...", ".G."}),
       {Cell(10, 10), Cell(11, 10), Cell(12, 11)}},
      // Around a missing cell both ways cost 4 and every estimate ties: the
      // lower index is expanded first, so the walk keeps to the lower row,
      // whichever way round it is asked for.
      {"equal estimates, lower index first", HandGrid::FromPicture(9, 10, {"...", "S#G", "..."}),
       {Cell(10, 10), Cell(9, 10), Cell(9, 11), Cell(9, 12), Cell(10, 12)}},
      {"equal estimates, lower index first, backwards", HandGrid::FromPicture(9, 10, {"...", "G#S", "..."}),
       {Cell(10, 12), Cell(9, 12), Cell(9, 11), Cell(9, 10), Cell(10, 10)}},
      {"the start is the goal", HandGrid::FromPicture(80, 40, {".S."}), {Cell(80, 41)}},
  };
  for (const Case& c : cases) {
    const int32_t start = c.expected.front();
    const int32_t goal = c.expected.back();
    EXPECT_EQ(club::FindClubCellPath(c.grid.View(), start, goal), c.expected) << c.name;
  }
}

// The cell beside which a diagonal step passes, in the booth zones: the
// first excluded cell (of an all-floor grid) whose neighbours to the left,
// below and below-left are walkable.
int32_t ExcludedCornerCell() {
  const HandGrid all(std::vector<int16_t>(club::kClubFloorCells, 100));
  for (int32_t cell = kColumns + 1; cell < club::kClubFloorCells - kColumns; ++cell)
    if (!club::IsFloorCellWalkable(all.View(), cell) && club::IsFloorCellWalkable(all.View(), cell - 1) &&
        club::IsFloorCellWalkable(all.View(), cell + kColumns) &&
        club::IsFloorCellWalkable(all.View(), cell + kColumns - 1))
      return cell;
  return -1;
}

TEST(FindClubCellPath, StepRules) {
  // From A over the corner X to B diagonally, or the long way round by C:
  //   A X
  //   C B
  auto corner = [](int32_t x, int16_t a, int16_t xh, int16_t c, int16_t b) {
    HandGrid g;
    g.Set(x - 1, a);
    g.Set(x, xh);
    g.Set(x + kColumns - 1, c);
    g.Set(x + kColumns, b);
    return g;
  };
  auto pair = [](int16_t a, int16_t b) {
    HandGrid g;
    g.Set(Cell(30, 30), a);
    g.Set(Cell(30, 31), b);
    return g;
  };
  const int32_t x = Cell(60, 60);
  const int32_t zone = ExcludedCornerCell();
  ASSERT_GE(zone, 0);
  const int16_t none = club::kNoFloor;
  struct Case {
    const char* name;
    HandGrid grid;
    int32_t start, goal;
    Cells expected;
  } cases[] = {
      {"55 cm up", pair(100, 155), Cell(30, 30), Cell(30, 31), {Cell(30, 30), Cell(30, 31)}},
      {"55 cm down", pair(155, 100), Cell(30, 30), Cell(30, 31), {Cell(30, 30), Cell(30, 31)}},
      {"56 cm up", pair(100, 156), Cell(30, 30), Cell(30, 31), {}},
      {"56 cm down", pair(156, 100), Cell(30, 30), Cell(30, 31), {}},
      {"diagonal with floor on both sides", corner(x, 100, 100, 100, 100), x - 1, x + kColumns,
       {x - 1, x + kColumns}},
      {"diagonal 55 cm up", corner(x, 100, 100, 100, 155), x - 1, x + kColumns, {x - 1, x + kColumns}},
      // Only the two ends of a diagonal are compared, not the cells beside.
      {"diagonal beside a high cell", corner(x, 100, 244, 100, 100), x - 1, x + kColumns, {x - 1, x + kColumns}},
      {"no diagonal past no floor", corner(x, 100, none, 100, 100), x - 1, x + kColumns,
       {x - 1, x + kColumns - 1, x + kColumns}},
      {"no diagonal past no floor on the other side", corner(x, 100, 100, none, 100), x - 1, x + kColumns,
       {x - 1, x, x + kColumns}},
      {"no diagonal past an excluded cell", corner(zone, 100, 100, 100, 100), zone - 1, zone + kColumns,
       {zone - 1, zone + kColumns - 1, zone + kColumns}},
      {"no way across a gap", HandGrid::FromPicture(5, 5, {"S#G"}), Cell(5, 5), Cell(5, 7), {}},
      {"the start has no floor", pair(100, 100), Cell(30, 29), Cell(30, 31), {}},
      {"the goal is excluded", corner(zone, 100, 100, 100, 100), zone - 1, zone, {}},
      {"the goal is off the grid", pair(100, 100), Cell(30, 30), club::kClubFloorCells, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(club::FindClubCellPath(c.grid.View(), c.start, c.goal), c.expected) << c.name;
}

TEST(FindClubPath, FromNearestCellToNearestCell) {
  const HandGrid grid = HandGrid::FromPicture(20, 20, {"S.", "#G"});
  const club::ClubFloorGrid view = grid.View();
  const Vec3 s = *club::FloorCellPoint(view, grid.Find('S'));
  const Vec3 g = *club::FloorCellPoint(view, grid.Find('G'));
  const Vec3 afterS = *club::FloorCellPoint(view, Cell(20, 21));

  // Near, not on, the cells: the path runs between the cells' own points.
  const std::vector<Vec3> path = club::FindClubPath(view, {s.x - 0.1f, s.y, s.z + 0.2f}, {g.x, g.y + 0.15f, g.z});
  ASSERT_EQ(path.size(), 3u);
  const Vec3 expected[] = {s, afterS, g};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(path[i].x, expected[i].x) << i;
    EXPECT_EQ(path[i].y, expected[i].y) << i;
    EXPECT_EQ(path[i].z, expected[i].z) << i;
  }

  // Both ends nearest to the same cell: that cell alone.
  const std::vector<Vec3> one = club::FindClubPath(view, {s.x - 0.1f, s.y, s.z}, {s.x, s.y - 0.1f, s.z});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].x, s.x);
  EXPECT_EQ(one[0].y, s.y);

  EXPECT_TRUE(club::FindClubPath(club::ClubFloorGrid(), s, g).empty());
  EXPECT_TRUE(club::FindClubPath(view, {NAN, s.y, s.z}, g).empty());
}

TEST(FindClubPath, AcrossTheRoom) {
  const club::ClubFloorGrid room = clubfloor::RoomGrid();
  const std::vector<Vec3> path = club::FindClubPath(room, clubfloor::RoomNearCorner(), clubfloor::RoomFarCorner());
  ASSERT_GT(path.size(), 40u);
  // Up a ramp from the main floor to the gallery.
  EXPECT_NEAR(path.front().z, 9.89f, 1e-5f);
  EXPECT_NEAR(path.back().z, 11.39f, 1e-5f);
  for (size_t i = 1; i < path.size(); ++i) {
    EXPECT_LE(std::fabs(path[i].z - path[i - 1].z), 0.5501f) << i;
    EXPECT_LE(std::hypot(path[i].x - path[i - 1].x, path[i].y - path[i - 1].y), 0.5658f) << i;
  }
}

}  // namespace
