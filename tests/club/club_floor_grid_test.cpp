/*
 * Tests the club room's floor grid. The grid is a table of 11433 heights in centimetres, set in
 * rows of 111 cells. FloorCellPoint turns a cell into a world point, and IsFloorCellWalkable and
 * NearestFloorCell use those points to find standing places. CheckClubFloorGridFacts checks a
 * whole table, and AdoptClubFloorTable accepts a table only when it passes. Most tests build
 * sparse grids through HandGrid and read them back through View(). The fact tests start from the
 * generated room's heights and break one fact with one or two cell edits. A default ClubFloorGrid
 * stands for having no table, and the walkability and nearest-cell queries on it find no floor.
 */
#include "club/club_floor_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "club/club_room.h"
#include "tests/support/club_floor_fixture.h"

namespace {

using club::Vec3;
using clubfloor::Cell;
using clubfloor::HandGrid;

// Cells lie 0.4 m apart, x along a row of 111 and y from row to row. The last cell, row 102 column
// 110, sits at x 459 + 110 × 0.4 = 503 and y -88 + 102 × 0.4 = -47.2. Its height of 244 gives z
// 2.44 + 8.95 = 11.39.
TEST(FloorCellPoint, CornersOfTheGrid) {
  HandGrid grid;
  grid.Set(0, 94);
  grid.Set(club::kClubFloorCells - 1, 244);
  const Vec3 first = *club::FloorCellPoint(grid.View(), 0);
  EXPECT_EQ(first.x, 459.0f);
  EXPECT_EQ(first.y, -88.0f);
  EXPECT_NEAR(first.z, 9.89f, 1e-6f);
  const Vec3 last = *club::FloorCellPoint(grid.View(), club::kClubFloorCells - 1);
  EXPECT_NEAR(last.x, 503.0f, 1e-4f);
  EXPECT_NEAR(last.y, -47.2f, 1e-4f);
  EXPECT_NEAR(last.z, 11.39f, 1e-6f);
  // Column 110 of row 0 and column 0 of row 1 are neighbours in memory only.
  EXPECT_NEAR(club::FloorCellPoint(grid.View(), 110)->x, 503.0f, 1e-4f);
  // Cell 111 starts row 1, so x falls back to 459 while y moves one step, to -87.6.
  EXPECT_EQ(club::FloorCellPoint(grid.View(), 111)->x, 459.0f);
  EXPECT_NEAR(club::FloorCellPoint(grid.View(), 111)->y, -87.6f, 1e-5f);
}

// The height is h/100, then + 8, then + 0.95, each rounded to single
// precision; adding 8.95 at once lands elsewhere for some heights, and a
// point's height decides which cell is nearest.
TEST(FloorCellPoint, HeightInStatedOrder) {
  HandGrid grid;
  int32_t differsFromOneAddition = 0;
  // The loop covers every height the facts allow for floor, from 94 to 244.
  for (int32_t h = 94; h <= 244; ++h) {
    grid.Set(0, static_cast<int16_t>(h));
    float z = static_cast<float>(h) * 0.01f;
    z = z + 8.0f;
    z = z + 0.95f;
    const float zOnce = static_cast<float>(h) * 0.01f + 8.95f;
    differsFromOneAddition += z != zOnce;
    EXPECT_EQ(club::FloorCellPoint(grid.View(), 0)->z, z) << h;
  }
  // Without at least one differing height, the loop would pass whether or not the order of the
  // additions mattered.
  EXPECT_GT(differsFromOneAddition, 0);
}

TEST(FloorCellPoint, OnlyCellsOfTheGrid) {
  const club::ClubFloorGrid noTable;
  // An index outside 0..kClubFloorCells-1 gives no point, even when there is no table.
  EXPECT_FALSE(club::FloorCellPoint(noTable, -1).has_value());
  EXPECT_FALSE(club::FloorCellPoint(noTable, club::kClubFloorCells).has_value());
  // A cell without floor still has its corner, far below the room.
  EXPECT_NEAR(club::FloorCellPoint(noTable, 0)->z, -318.73f, 1e-3f);
}

// Each edge is tested by a pair of values 0.01 apart, one on each side. This pins every bound to
// within 0.01 of the listed values.
TEST(ExcludedFloorZones, BoundsAreStrict) {
  struct Case {
    float u, v;
    bool excluded;
  } cases[] = {
      {1.16f, 0.0f, true},     // the DJ's spot
      {0.96f, 0.0f, false},    {0.97f, 0.0f, true},   {2.34f, 0.0f, false},   {2.33f, 0.0f, true},
      {1.5f, 1.1f, false},     {1.5f, -1.09f, true},  {1.5f, 2.0f, false},    // between booth and strips
      {1.0f, 2.53f, false},    {1.0f, 2.54f, true},   {1.0f, -5.06f, true},   {1.0f, -5.07f, false},
      {-0.08f, 3.0f, false},   {-0.07f, 3.0f, true},  {2.38f, -3.0f, false},  {2.37f, -3.0f, true},
  };
  for (const Case& c : cases) EXPECT_EQ(club::IsInExcludedFloorZone({c.u, c.v}), c.excluded) << c.u << ", " << c.v;
}

// All floor, so that the zones alone decide.
HandGrid AllFloor(int16_t height) { return HandGrid(std::vector<int16_t>(club::kClubFloorCells, height)); }

TEST(IsFloorCellWalkable, FloorOutsideTheZones) {
  const HandGrid floor = AllFloor(100);
  // Every cell has floor here, so a cell that is not walkable can only be one that a zone
  // excludes.
  int32_t excluded = -1;
  for (int32_t cell = 0; cell < club::kClubFloorCells && excluded < 0; ++cell)
    if (!club::IsFloorCellWalkable(floor.View(), cell)) excluded = cell;
  ASSERT_GE(excluded, 0);
  const Vec3 p = *club::FloorCellPoint(floor.View(), excluded);
  // Confirms that the first such cell is excluded by the same world-to-local mapping the zones
  // use.
  EXPECT_TRUE(club::IsInExcludedFloorZone(club::WorldToClubLocal(p.x, p.y)));

  // Only two cells have floor. One of them is the excluded cell, so having floor alone does not
  // make a cell walkable.
  HandGrid grid;
  grid.Set(Cell(90, 10), 100);
  grid.Set(excluded, 100);
  EXPECT_TRUE(club::IsFloorCellWalkable(grid.View(), Cell(90, 10)));
  EXPECT_FALSE(club::IsFloorCellWalkable(grid.View(), Cell(90, 11)));  // no floor
  EXPECT_FALSE(club::IsFloorCellWalkable(grid.View(), excluded));
  EXPECT_FALSE(club::IsFloorCellWalkable(grid.View(), -1));
  EXPECT_FALSE(club::IsFloorCellWalkable(grid.View(), club::kClubFloorCells));
  // A default grid has no table, so even a cell that has floor elsewhere is not walkable.
  EXPECT_FALSE(club::IsFloorCellWalkable(club::ClubFloorGrid(), Cell(90, 10)));
}

TEST(NearestFloorCell, Cases) {
  // Row 90 lies well away from the booth.
  const int32_t low = Cell(90, 20);
  // lowPoint is the low cell's own point at z 9.89. The point above it is 1.5 m higher, level with
  // a 244 cm cell at z 11.39.
  const Vec3 lowPoint = *club::FloorCellPoint(AllFloor(94).View(), low);
  const Vec3 above{lowPoint.x, lowPoint.y, 11.39f};
  // Column 31 is 11 columns, or 4.4 m, from column 20, and column 32 is 4.8 m away. Against the
  // weighted 4.5 m of height, the first wins and the second loses.
  auto lowAndHigh = [&](int32_t highColumn) {
    HandGrid g;
    g.Set(low, 94);
    g.Set(Cell(90, highColumn), 244);
    return g;
  };
  // Columns 0, 5 and 10 have x 459, 461 and 463 exactly.
  auto twoAtSameHeight = [] {
    HandGrid g;
    g.Set(Cell(90, 0), 100);
    g.Set(Cell(90, 10), 100);
    return g;
  };
  // Cell (90, 5) has no floor, so midway's z lies far below both candidates. They share one
  // height, so the vertical part is equal and only the 2 m each way across decides.
  const Vec3 midway = *club::FloorCellPoint(twoAtSameHeight().View(), Cell(90, 5));
  HandGrid excludedOnly;
  const HandGrid all = AllFloor(100);
  // The floor here sits only where the zones exclude, so no cell is walkable.
  for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell)
    if (!club::IsFloorCellWalkable(all.View(), cell)) excludedOnly.Set(cell, 100);

  struct Case {
    const char* name;
    HandGrid grid;
    Vec3 point;
    int32_t expected;
  } cases[] = {
      // 1.5 m of height weighs like 4.5 m across.
      {"244 cm cell 4.4 m away beats the 94 cm cell below", lowAndHigh(31), above, Cell(90, 31)},
      {"244 cm cell 4.8 m away loses to the 94 cm cell below", lowAndHigh(32), above, low},
      {"equally near: the lower index", twoAtSameHeight(), midway, Cell(90, 0)},
      {"a hair nearer the higher index", twoAtSameHeight(), {midway.x + 0.01f, midway.y, midway.z}, Cell(90, 10)},
      {"only excluded floor", excludedOnly, lowPoint, -1},
      {"no floor", HandGrid(), lowPoint, -1},
      {"not a number", twoAtSameHeight(), {NAN, midway.y, midway.z}, -1},
      {"infinite", twoAtSameHeight(), {midway.x, -std::numeric_limits<float>::infinity(), midway.z}, -1},
  };
  // A non-finite coordinate and a grid without walkable floor both give -1.
  for (const Case& c : cases) EXPECT_EQ(club::NearestFloorCell(c.grid.View(), c.point), c.expected) << c.name;
  EXPECT_EQ(club::NearestFloorCell(club::ClubFloorGrid(), lowPoint), -1);
}

TEST(ClubFloorGridFacts, GeneratedRoomMeetsThemAll) {
  const std::optional<std::string> failed = club::CheckClubFloorGridFacts(clubfloor::RoomGrid());
  // gtest builds this message only when the expectation fails, so *failed is read only when it
  // holds a reason.
  EXPECT_FALSE(failed.has_value()) << *failed;
}

// One cell of the generated room that matches.
struct RoomCell {
  int32_t cell;
  int16_t height;
  club::ClubLocalPoint local;
  // inRoom and excluded are judged at the cell's point, mapped to club-local coordinates.
  bool inRoom;
  bool excluded;
};

// Scans the cells in index order and returns the first match, or -1. Positions come from a default
// grid because x and y do not depend on heights. The heights vector supplies only each cell's
// height.
int32_t FirstCell(const std::vector<int16_t>& heights, const std::function<bool(const RoomCell&)>& match) {
  for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell) {
    const Vec3 p = *club::FloorCellPoint(club::ClubFloorGrid(), cell);
    const club::ClubLocalPoint l = club::WorldToClubLocal(p.x, p.y);
    const RoomCell rc{cell, heights[cell], l, club::kClubRoomBox.Contains(l, 10.0f), club::IsInExcludedFloorZone(l)};
    if (match(rc)) return cell;
  }
  return -1;
}

// A target for moving floor in. Floor set here lands in the room and is walkable, so it leaves the
// outside and excluded counts unchanged.
bool NoFloorInRoom(const RoomCell& c) { return c.height == club::kNoFloor && c.inRoom && !c.excluded; }

// Sets the first matching cell to a height; false when none matches.
bool SetFirst(std::vector<int16_t>& heights, const std::function<bool(const RoomCell&)>& match, int16_t height) {
  const int32_t cell = FirstCell(heights, match);
  // Without a match nothing is changed. The caller's ASSERT then stops a case that would otherwise
  // test an unaltered table.
  if (cell < 0) return false;
  heights[cell] = height;
  return true;
}

TEST(ClubFloorGridFacts, EachBrokenFactIsNamed) {
  using Heights = std::vector<int16_t>;
  // The three heights the room's floor is counted at. A floor cell off these levels can change
  // height without moving any level count.
  auto isLevel = [](int16_t h) { return h == 94 || h == 144 || h == 244; };
  struct Case {
    const char* fact;  // what the reason begins with; empty: every fact still holds
    std::function<bool(Heights&)> alter;
  } cases[] = {
      {"5776 floor cells and 5657 without floor (found 5777 and 5656)",
       [](Heights& h) { return SetFirst(h, NoFloorInRoom, 94); }},
      {"5776 floor cells and 5657 without floor (found 5775 and 5658)",
       [](Heights& h) { return SetFirst(h, [](const RoomCell& c) { return c.height == 144; }, club::kNoFloor); }},
      {"floor heights 94..244 cm (cell ",
       [&](Heights& h) {
         // Choosing a cell off the levels keeps every count intact, so only the height range
         // breaks.
         return SetFirst(h, [&](const RoomCell& c) { return c.height != club::kNoFloor && !isLevel(c.height); }, 93);
       }},
      {"floor heights 94..244 cm (cell ",
       [&](Heights& h) {
         return SetFirst(h, [&](const RoomCell& c) { return c.height != club::kNoFloor && !isLevel(c.height); }, 245);
       }},
      {"2949 cells at 94 cm (found 2948)",
       [](Heights& h) { return SetFirst(h, [](const RoomCell& c) { return c.height == 94; }, 95); }},
      {"1768 cells at 244 cm (found 1767)",
       [](Heights& h) { return SetFirst(h, [](const RoomCell& c) { return c.height == 244; }, 243); }},
      {"934 cells at 144 cm (found 933)",
       [](Heights& h) { return SetFirst(h, [](const RoomCell& c) { return c.height == 144; }, 143); }},
      {"1194 floor cells outside the room (found 1193)",
       [](Heights& h) {
         // Moves one floor cell from outside the room into it at the same height. The totals and
         // level counts stay the same, so only the outside count changes.
         return SetFirst(h, [](const RoomCell& c) { return c.height == 94 && !c.inRoom; }, club::kNoFloor) &&
                SetFirst(h, NoFloorInRoom, 94);
       }},
      {"92 floor cells excluded and 5684 walkable (found 91 and 5685)",
       [](Heights& h) {
         // Moves excluded 144 cm floor to walkable floor in the room, which shifts one cell from
         // excluded to walkable.
         return SetFirst(h, [](const RoomCell& c) { return c.height == 144 && c.excluded; }, club::kNoFloor) &&
                SetFirst(h, NoFloorInRoom, 144);
       }},
      {"144 cm floor in the room within u -2.3..18.3 and |v| <= 10.6 (found cell ",
       [](Heights& h) {
         // Each extent case takes one cell off its level and sets one just beyond the bound. This
         // keeps the counts, so only the extent fact can fail.
         return SetFirst(h, [](const RoomCell& c) { return c.height == 144; }, club::kNoFloor) &&
                SetFirst(h, [](const RoomCell& c) { return NoFloorInRoom(c) && std::fabs(c.local.v) > 10.6f; }, 144);
       }},
      {"144 cm floor in the room within u -2.3..18.3 and |v| <= 10.6 (found cell ",
       [](Heights& h) {
         return SetFirst(h, [](const RoomCell& c) { return c.height == 144; }, club::kNoFloor) &&
                SetFirst(h, [](const RoomCell& c) { return NoFloorInRoom(c) && c.local.u > 18.3f; }, 144);
       }},
      {"244 cm floor in the room within u -3.4..23.7 and v -20.3..17.6 (found cell ",
       [](Heights& h) {
         return SetFirst(h, [](const RoomCell& c) { return c.height == 244; }, club::kNoFloor) &&
                SetFirst(h, [](const RoomCell& c) { return NoFloorInRoom(c) && c.local.v > 17.6f; }, 244);
       }},
      {"244 cm floor in the room within u -3.4..23.7 and v -20.3..17.6 (found cell ",
       [](Heights& h) {
         return SetFirst(h, [](const RoomCell& c) { return c.height == 244; }, club::kNoFloor) &&
                SetFirst(h, [](const RoomCell& c) { return NoFloorInRoom(c) && c.local.u > 23.7f; }, 244);
       }},
      // The extents hold inside the room only: the dance floor's level may
      // turn up beyond the walls.
      {"",
       [](Heights& h) {
         // Swaps one 144 cm cell with a 94 cm cell outside the room. The level counts and the
         // outside count are unchanged, and the 144 cm floor beyond the walls is allowed.
         return SetFirst(h, [](const RoomCell& c) { return c.height == 144; }, 94) &&
                SetFirst(h, [](const RoomCell& c) { return c.height == 94 && !c.inRoom; }, 144);
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the room, so the alterations never add up.
    Heights heights = clubfloor::RoomHeights();
    ASSERT_TRUE(c.alter(heights)) << c.fact;
    const HandGrid altered(heights);
    const std::optional<std::string> failed = club::CheckClubFloorGridFacts(altered.View());
    if (std::string(c.fact).empty()) {
      EXPECT_FALSE(failed.has_value()) << *failed;
      continue;
    }
    ASSERT_TRUE(failed.has_value()) << c.fact;
    // rfind at position 0 checks that the reason starts with the expected text. Some expected
    // texts stop at "(cell " because the cell index in the reason depends on which cell the case
    // altered.
    EXPECT_EQ(failed->rfind(c.fact, 0), 0u) << "expected " << c.fact << "\n got " << *failed;
    // A table that fails is not taken.
    const club::AdoptedClubFloorGrid adopted = club::AdoptClubFloorTable(heights);
    EXPECT_FALSE(adopted.grid.HasTable());
    // Adoption rejects the table with the very text the check gave.
    EXPECT_EQ(adopted.unavailableReason, *failed);
  }
}

TEST(AdoptClubFloorTable, WholeAndTrueOrNothing) {
  const club::AdoptedClubFloorGrid room = club::AdoptClubFloorTable(clubfloor::RoomHeights());
  EXPECT_TRUE(room.grid.HasTable());
  EXPECT_EQ(room.unavailableReason, "");
  // An adopted table keeps each height as given.
  EXPECT_EQ(room.grid.Height(Cell(50, 50)), clubfloor::RoomHeights()[Cell(50, 50)]);

  const club::AdoptedClubFloorGrid none = club::AdoptClubFloorTable({});
  EXPECT_FALSE(none.grid.HasTable());
  // An empty table reads as having no table at all, rather than failing a fact.
  EXPECT_EQ(none.unavailableReason, "not built in");

  const std::vector<int16_t> shortTable(clubfloor::RoomHeights().begin(), clubfloor::RoomHeights().end() - 1);
  const club::AdoptedClubFloorGrid cut = club::AdoptClubFloorTable(shortTable);
  EXPECT_FALSE(cut.grid.HasTable());
  // A table one height short is rejected on its size, with the expected count and the found count.
  EXPECT_EQ(cut.unavailableReason, "11433 heights (found 11432)");
}

TEST(BuiltInClubFloorGrid, MeetsEveryFact) {
  const club::AdoptedClubFloorGrid builtIn = club::LoadBuiltInClubFloorGrid();
  // A build without the table skips the test. Any other reason is a failure.
  if (builtIn.unavailableReason == "not built in") GTEST_SKIP() << "club floor grid: " << builtIn.unavailableReason;
  EXPECT_EQ(builtIn.unavailableReason, "");
  EXPECT_TRUE(builtIn.grid.HasTable());
}

TEST(BuiltInClubFloorGrid, WithoutTableNothingIsFloor) {
  const club::AdoptedClubFloorGrid builtIn = club::LoadBuiltInClubFloorGrid();
  // This test runs only when the built-in table is missing or rejected.
  if (builtIn.grid.HasTable()) GTEST_SKIP() << "the built-in table is usable";
  EXPECT_EQ(club::NearestFloorCell(builtIn.grid, clubfloor::RoomNearCorner()), -1);
  EXPECT_FALSE(club::IsFloorCellWalkable(builtIn.grid, clubfloor::Cell(50, 50)));
  EXPECT_FALSE(builtIn.unavailableReason.empty());
}

TEST(ClubFloorGridUnavailableLine, Text) {
  // The reason is placed between a fixed prefix and a fixed tail, whatever its text.
  EXPECT_EQ(club::ClubFloorGridUnavailableLine("not built in"),
            "Club floor grid unavailable: not built in; paths walk straight, no step-aside or escort");
  EXPECT_EQ(club::ClubFloorGridUnavailableLine("1768 cells at 244 cm (found 1767)"),
            "Club floor grid unavailable: 1768 cells at 244 cm (found 1767); paths walk straight, no step-aside or "
            "escort");
}

}  // namespace
