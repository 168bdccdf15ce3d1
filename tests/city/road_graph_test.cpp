// Reading the game's road tables and the lane arithmetic on them: link and
// node entries with indices outside the tables, lane centres and adjacent
// lanes, the class of a turn and the shared random sequence.
#include "city/road_graph.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "game/addresses.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CityLanes, CentreOffsetsAndAdjacentLanes) {
  // Lane centres lie 5 m apart in these cases: the two lanes of (…, 2, 0) sit at -2.5 and +2.5,
  // the single lane of (0, 1, 1) at +2.5, and (0, 0, 3) at -5.0.
  EXPECT_EQ(city::LaneCentreOffset(0, 2, 0), -2.5f);
  EXPECT_EQ(city::LaneCentreOffset(1, 2, 0), 2.5f);
  EXPECT_EQ(city::LaneCentreOffset(0, 1, 1), 2.5f);
  EXPECT_EQ(city::LaneCentreOffset(0, 0, 3), -5.0f);
  struct Case {
    int32_t lane, count, step, expected;
  };
  // A lane beyond the count is taken as the last one, so lane 3 of 2 stepping -1 gives 0 and
  // stepping +1 gives -1. A negative lane, no lanes, or a step past either end gives -1.
  for (const Case& c : {Case{3, 2, +1, -1}, Case{3, 2, -1, 0}, Case{0, 2, -1, -1}, Case{0, 0, +1, -1},
                        Case{-1, 2, +1, -1}, Case{0, 2, +1, 1}, Case{1, 3, +1, 2}})
    EXPECT_EQ(city::AdjacentLane(c.lane, c.count, c.step), c.expected) << c.lane << "," << c.count << "," << c.step;
}

TEST(CityTurns, ClassifyTurn) {
  struct Case {
    float ax, ay, bx, by;
    int32_t expected;
  };
  // From heading +y: turning to +x gives 2, to -x gives 4, and (0.64, 0.77) still counts as
  // straight (1), as does reversing to -y. A zero or NaN vector gives 0. Lengths need not be 1:
  // (0, 5) to (-3, 0.1) gives 4.
  const Case cases[] = {
      {0, 1, 0, 1, 1},  {0, 1, 1, 0, 2}, {0, 1, -1, 0, 4},   {0, 1, 0.64f, 0.77f, 1}, {0, 1, 1, 0.5f, 2},
      {0, 1, 0, -1, 1}, {0, 0, 1, 0, 0}, {kNaN, 1, 1, 0, 0}, {0, 5, -3, 0.1f, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(city::ClassifyTurn(c.ax, c.ay, c.bx, c.by), c.expected)
        << c.ax << "," << c.ay << " > " << c.bx << "," << c.by;
}

using CityRoadTables = CityFixture;

TEST_F(CityRoadTables, LinksAndNodesOnlyInsideTheirTables) {
  const uintptr_t links = game::En10(game::Sym::CarPathLinks);
  const uintptr_t nodes = game::En10(game::Sym::PathNodes);
  // Link 7: (100, -33.5) m heading +x, two lanes one way, one the other.
  world.game().Write(links + 7 * 12, {0x20, 0x03, 0xF4, 0xFE, 0x05, 0x00, 100, 0, 0x0A});
  // Link 8: a zero direction.
  world.game().Write(links + 8 * 12, {0x20, 0x03, 0xF4, 0xFE, 0x05, 0x00, 0, 0, 0x0A});
  // Link 3499 is the last readable entry, and 3500 lies past the table.
  world.game().Write(links + 3499 * 12, {0x08, 0x00, 0x08, 0x00, 0, 0, 0, 100, 0x01});
  const city::CarPathLinkInfo l = city::ReadCarPathLink(7);
  EXPECT_TRUE(l.valid);
  EXPECT_EQ(l.x, 100.0f);
  EXPECT_EQ(l.y, -33.5f);
  EXPECT_EQ(l.directionX, 1.0f);
  EXPECT_EQ(l.directionY, 0.0f);
  EXPECT_EQ(l.lanesA, 2);
  EXPECT_EQ(l.lanesB, 1);
  EXPECT_FALSE(city::ReadCarPathLink(8).valid) << "no direction";
  EXPECT_TRUE(city::ReadCarPathLink(3499).valid);
  EXPECT_FALSE(city::ReadCarPathLink(3500).valid);
  EXPECT_FALSE(city::ReadCarPathLink(-1).valid) << "-1 means none and lies before the table";

  // Node entries are 20 bytes with the position at offset 4; index 9650 lies past the table.
  world.game().Write(nodes + 5 * 20 + 4, {0x10, 0x00, 0xF0, 0xFF, 0x50, 0x00});
  const std::optional<city::CityVec3> n = city::PathNodePosition(5);
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->x, 2.0f);
  EXPECT_EQ(n->y, -2.0f);
  EXPECT_EQ(n->z, 10.0f);
  EXPECT_FALSE(city::PathNodePosition(-1).has_value());
  EXPECT_FALSE(city::PathNodePosition(9650).has_value());
}

TEST_F(CityRoadTables, OneRandomSequenceInCallOrder) {
  // These three values depend only on the fixture's starting state, since nothing else draws from
  // the sequence in this test; any call that draws from it shifts every later value.
  EXPECT_EQ(city::CityRandom(), 2445964842u);
  EXPECT_EQ(city::CityRandom(), 3638931329u);
  EXPECT_EQ(city::CityRandom(), 3885974252u);
}

}  // namespace
