// The road graph's node connections on a small hand-built net: dead ends,
// one-way streets, node flags, data that cannot be read, and the car's
// offset from its route.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "city/rails.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "game/addresses.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;

// Node 0 (0, 0) - node 1 (0, 100) - node 3 (0, 200) - node 4 (0, 300) on
// links 0, 2 and 3, and a spur from node 1 to node 2 (100, 100) on link 1;
// every link one lane each way. Node 5 has no readable connections.
struct CityRoadNet : CityFixture {
  // Base addresses of the four tables that the helpers below write into.
  uintptr_t nodes = game::En10(game::Sym::PathNodes);
  uintptr_t links = game::En10(game::Sym::CarPathLinks);
  uintptr_t neighbours = game::En10(game::Sym::NodeConnections);
  uintptr_t linkOf = game::En10(game::Sym::ConnectionLinks);

  // A node entry is 20 bytes. It holds x and y as 16-bit values in eighths of a metre at offsets 4
  // and 6 (y = 100 is stored as 800) and the index of its first connection at 12. At 16 is a byte
  // whose low part is the connection count, with 0x20 used below as a flag. A first of -1 is
  // stored as 0xFFFF.
  void Node(int32_t i, int16_t x, int16_t y, int16_t first, uint8_t countAndFlags) {
    const auto e = [](int16_t v) { return static_cast<uint16_t>(v * 8); };
    world.game().WriteU16(nodes + i * 20 + 4, e(x));
    world.game().WriteU16(nodes + i * 20 + 6, e(y));
    world.game().WriteU16(nodes + i * 20 + 12, static_cast<uint16_t>(first));
    world.game().Write(nodes + i * 20 + 16, {countAndFlags});
  }
  // Connection i is one entry in each of two parallel arrays of 16-bit values: the neighbour node
  // and the link that reaches it. Node 1's connections 1 to 3 lead to nodes 0, 2 and 3.
  void Connection(int32_t i, uint16_t neighbour, int16_t link) {
    world.game().WriteU16(neighbours + i * 2, neighbour);
    world.game().WriteU16(linkOf + i * 2, static_cast<uint16_t>(link));
  }
  // A link entry is 12 bytes: x and y in eighths of a metre, the node at offset 4, the two
  // direction components at 6 and 7, and the lanes byte at 8.
  void Link(int32_t i, int16_t x, int16_t y, int16_t node, int8_t dx, int8_t dy, uint8_t lanes) {
    world.game().WriteU16(links + i * 12, static_cast<uint16_t>(x * 8));
    world.game().WriteU16(links + i * 12 + 2, static_cast<uint16_t>(y * 8));
    world.game().WriteU16(links + i * 12 + 4, static_cast<uint16_t>(node));
    world.game().Write(links + i * 12 + 6, {static_cast<uint8_t>(dx), static_cast<uint8_t>(dy), lanes});
  }
  void SetUp() override {
    CityFixture::SetUp();
    Node(0, 0, 0, 0, 1);
    Node(1, 0, 100, 1, 3);
    Node(2, 100, 100, 4, 1);
    Node(3, 0, 200, 5, 2);
    Node(4, 0, 300, 7, 1);
    Node(5, 0, 400, -1, 2);
    Connection(0, 1, 0);
    Connection(1, 0, 0);
    Connection(2, 2, 1);
    Connection(3, 3, 2);
    Connection(4, 1, 1);
    Connection(5, 1, 2);
    Connection(6, 4, 3);
    Connection(7, 3, 3);
    // 0x09 gives every link one lane each way; the one-way test below writes 0x01 and 0x08
    // instead.
    Link(0, 0, 50, 0, 0, 100, 0x09);
    Link(1, 50, 100, 1, 100, 0, 0x09);
    Link(2, 0, 150, 1, 0, 100, 0x09);
    Link(3, 0, 250, 3, 0, 100, 0x09);
  }
};

// A pair is a dead end when the second node has no way on except back to the first: node 2 links
// only to 1 and node 4 only to 3, while node 3 goes on to 4. Node 5's first connection is -1, so
// its connections cannot be read. Indices outside the node table give false.
TEST_F(CityRoadNet, DeadEndPairs) {
  EXPECT_TRUE(city::IsDeadEndPair(1, 2)) << "the spur";
  EXPECT_FALSE(city::IsDeadEndPair(1, 3));
  EXPECT_TRUE(city::IsDeadEndPair(3, 4)) << "the end of the road";
  EXPECT_FALSE(city::IsDeadEndPair(1, 5)) << "data that cannot be told is no dead end";
  EXPECT_FALSE(city::IsDeadEndPair(-1, 2));
  EXPECT_FALSE(city::IsDeadEndPair(1, 9650));
  EXPECT_FALSE(city::IsDeadEndPair(1, -1));
}

TEST_F(CityRoadNet, OneWayStreetsAndNodeFlags) {
  // Link 3 one-way from node 3's side only: no lane leads away from node 3.
  Link(3, 0, 250, 3, 0, 100, 0x01);
  EXPECT_TRUE(city::IsDeadEndPair(1, 3));
  // 0x08 opens the way away from node 3 again.
  Link(3, 0, 250, 3, 0, 100, 0x08);
  EXPECT_FALSE(city::IsDeadEndPair(1, 3));
  // Node 4 carries a flag node 1 does not: no way on for a car from 1.
  Node(4, 0, 300, 7, 0x21);
  EXPECT_TRUE(city::IsDeadEndPair(1, 3));
  // With the same flag on node 1, the way on is open again.
  Node(1, 0, 100, 1, 0x23);
  EXPECT_FALSE(city::IsDeadEndPair(1, 3));
  // A link number outside the table is passed over.
  Connection(6, 4, 3500);
  // With node 3's onward connection passed over, only the way back to node 1 is left.
  EXPECT_TRUE(city::IsDeadEndPair(1, 3));
}

// The route runs from node 0 at (0, 0) to node 1 at (0, 100), so the offset here is the car's x;
// with no next node the offset is 0.
TEST_F(CityRoadNet, LateralOffsetFromRoute) {
  CVehicle* car = world.city.AddCar(130, {3.0f, 50.0f, 0.0f});
  car->currentNode = 0;
  car->nextNode = 1;
  EXPECT_EQ(city::LateralOffsetFromRoute(car), 3.0f) << "right of the route";
  car->entity.placement.pos.x = -1.5f;
  EXPECT_EQ(city::LateralOffsetFromRoute(car), -1.5f);
  car->nextNode = -1;
  EXPECT_EQ(city::LateralOffsetFromRoute(car), 0.0f);
}

}  // namespace

namespace {

// A car on link 0 heading for node 1 whose next node is the spur's end.
struct CityDeadEnd : CityRoadNet {
  CVehicle* car = nullptr;
  void SetUp() override {
    CityRoadNet::SetUp();
    world.city.WriteRailCode();
    // The car is on link 0 with link 1 next, going from node 1 to node 2, the spur's end. It
    // entered its 1000 ms curve 100 ms ago, so its progress is 0.1.
    car = AutopilotCar({2.5f, 50.0f, 0.0f}, 0, 1, 1, 2);
    car->previousNode = 0;
    car->curveTime = 1000;
    car->curveEntered = static_cast<int32_t>(world.city.TimerMs()) - 100;
  }
};

TEST_F(CityDeadEnd, TurnsAwayEarlyInItsCurve) {
  // Early in the curve, the car is turned straight on to node 3 over link 2, both counters go up,
  // and one log line names slot 4 and the nodes.
  city::AvoidDeadEnd(4, car);
  EXPECT_EQ(car->nextNode, 3) << "straight on";
  EXPECT_EQ(car->nextLink, 2);
  EXPECT_EQ(car->nextDirection, 1);
  EXPECT_EQ(car->nextLane, 0);
  EXPECT_EQ(city::City().counters.deadEndAhead, 1u);
  EXPECT_EQ(city::City().counters.deadEndAvoids, 1u);
  EXPECT_EQ(world.Log().back(), "City car avoids a dead end slot=4 model=130 nodes=1>2 now >3");
}

TEST_F(CityDeadEnd, LateOrWithoutRailsOnlyCounts) {
  // Progress 0.16 is too late to turn: the dead end is counted, but the next node stays 2.
  car->curveEntered = static_cast<int32_t>(world.city.TimerMs()) - 160;  // progress 0.16
  city::AvoidDeadEnd(4, car);
  EXPECT_EQ(car->nextNode, 2);
  EXPECT_EQ(city::City().counters.deadEndAhead, 1u);
  EXPECT_EQ(city::City().counters.deadEndAvoids, 0u);

  // 0.15 is still early enough, but with no curve to build the change is undone, so only the count
  // rises.
  car->curveEntered = static_cast<int32_t>(world.city.TimerMs()) - 150;  // progress 0.15
  car->currentLink = 3500;                                               // no curve can be built: the change is undone
  city::AvoidDeadEnd(4, car);
  EXPECT_EQ(car->nextNode, 2);
  EXPECT_EQ(car->nextLink, 1);
  EXPECT_EQ(city::City().counters.deadEndAhead, 2u);
  EXPECT_EQ(city::City().counters.deadEndAvoids, 0u);
}

}  // namespace

namespace {

// The walk starts from world.city.nearestNode. North from node 0, 250 m passes node 1 at 100 m and
// node 3 at 200 m and ends at node 4 at 300 m. 400 m runs past node 4, which has no way on, and
// gives -1. East from node 1, 50 m reaches node 2. A start node outside the table, or -1, gives
// -1.
TEST_F(CityRoadNet, WalkRoadGraphAlongTheHeading) {
  struct Case {
    const char* name;
    int32_t nearest;
    city::CityVec3 from;
    float hx, hy, distance;
    int32_t expected;
  };
  const Case cases[] = {
      {"distance 0: the nearest node", 0, {0, 0, 0}, 0, 1, 0, 0},
      {"north past the spur", 0, {0, 0, 0}, 0, 1, 250, 4},
      {"beyond the end of the road", 0, {0, 0, 0}, 0, 1, 400, -1},
      {"east into the spur", 1, {0, 100, 0}, 1, 0, 50, 2},
      {"no node near", 9650, {0, 0, 0}, 0, 1, 10, -1},
      {"none", -1, {0, 0, 0}, 0, 1, 10, -1},
  };
  for (const Case& c : cases) {
    world.city.nearestNode = c.nearest;
    EXPECT_EQ(city::WalkRoadGraph(c.from, c.hx, c.hy, c.distance, 0), c.expected) << c.name;
  }
}

// The car stands 0.3 m right of lane 0's centre on link 0, under physics and moving, with
// weaveUntil set so the re-rail can be seen to clear it.
struct CityReRail : CityRoadNet {
  CVehicle* car = nullptr;
  city::CitySlot slot;
  void SetUp() override {
    CityRoadNet::SetUp();
    world.city.WriteRailCode();
    car = AutopilotCar({2.8f, 60.0f, 0.0f}, 0, 2);
    slot.car = car;
    slot.weaveUntil = 99;
    // The status is shifted above the low three bits of this byte.
    car->entity.typeAndStatus = static_cast<uint8_t>(kEntityStatusPhysics << 3 | 2);
    car->moveSpeed = {0.1f, 0.0f, 0.0f};
  }
};

TEST_F(CityReRail, BackOnTheLaneItStandsOn) {
  // The rail code is joined once. The curve is rebuilt at speed 1 and 1000 ms, entered 100 ms back
  // so progress is 0.1, and the car returns to simple status with its speed zeroed and its weave
  // ended. snap 0.3 is x 2.8 less lane 0's centre at 2.5.
  city::ReRailCityCar(2, slot, car);
  EXPECT_EQ(world.city.joins.size(), 1u);
  EXPECT_EQ(car->curveSpeed, 1.0f);
  EXPECT_EQ(car->curveTime, 1000);
  EXPECT_EQ(static_cast<int32_t>(world.city.TimerMs()) - car->curveEntered, 100) << "t = 0.1 along the curve";
  EXPECT_EQ(EntityStatus(&car->entity), kEntityStatusSimple);
  EXPECT_EQ(car->moveSpeed.x, 0.0f);
  EXPECT_EQ(slot.lastStatus, 2);
  EXPECT_EQ(slot.weaveUntil, 0u);
  EXPECT_EQ(city::City().counters.reRails, 1u);
  EXPECT_EQ(world.Log().back(),
            "City car back on the rails slot=2 model=130 lane=0 snap=0.300000 headingDot=1.000000 t=0.100000");
}

TEST_F(CityReRail, MissesAgainstTheLaneOrTooFarOnScreen) {
  struct Case {
    const char* name;
    float x;
    float forwardY;
    bool onScreen;
    bool reRailed;
  };
  // A car facing against its lane misses. At 1 m from the lane centre it misses only while on
  // screen, and at 3.1 m it misses even out of sight. currentLane and nextLane start at 1, and
  // currentLane is 0 afterwards in every case, hit or miss.
  const Case cases[] = {
      {"facing against its lane", 2.8f, -1.0f, false, false},
      {"1 m off on screen", 3.5f, 1.0f, true, false},
      {"1 m off out of sight", 3.5f, 1.0f, false, true},
      {"3.1 m off out of sight", 5.6f, 1.0f, false, false},
  };
  uint32_t misses = 0;
  for (const Case& c : cases) {
    car->entity.placement.pos.x = c.x;
    car->entity.placement.up = {0.0f, c.forwardY, 0.0f};
    world.city.SetOnScreen(car, c.onScreen);
    car->currentLane = 1;
    car->nextLane = 1;
    const uint32_t reRails = city::City().counters.reRails;
    city::ReRailCityCar(0, slot, car);
    EXPECT_EQ(city::City().counters.reRails, reRails + (c.reRailed ? 1u : 0u)) << c.name;
    misses += c.reRailed ? 0 : 1;
    EXPECT_EQ(car->currentLane, 0) << c.name;
  }
  EXPECT_EQ(city::City().counters.reRailMisses, misses);
  // With the rail probe set to no, no join is made at all.
  city::City().probes.railSpawn = city::kProbeNo;
  const size_t joins = world.city.joins.size();
  city::ReRailCityCar(0, slot, car);
  EXPECT_EQ(world.city.joins.size(), joins) << "without the rail functions nothing is tried";
}

}  // namespace

#include <cmath>
#include <set>

#include "tests/support/doubles/road_net.h"

namespace {

// The generated grid: 4 x 3 junctions 100 m apart, the one-way street north
// from (3, 0) to (3, 1), the spur east of (3, 1), pavements of ped nodes.
struct CityGridNet : CityFixture {
  // The test double writes the grid into the game tables; J gives the node of a junction by column
  // and row.
  roadnet::RoadNet net{world.city, world.game()};
  int32_t J(int32_t column, int32_t row) const { return net.Junction(column, row); }
};

TEST_F(CityGridNet, WalkRoadGraphAcrossJunctions) {
  struct Case {
    const char* name;
    city::CityVec3 from;
    float hx, hy, distance;
    int32_t nodeType;
    int32_t expected;
  };
  // Junctions lie 100 m apart, so east from (0, 0) 250 m ends at junction (3, 0), 300 m on. At
  // that corner only the one-way street north leads on, off the heading, so 400 m gives -1. The
  // last argument chooses between car junctions and pavement ped nodes.
  const Case cases[] = {
      {"distance 0: the nearest junction", {112, 95, 10}, 1, 0, 0, roadnet::kCarNodes, J(1, 1)},
      {"straight east over the crossings", {0, 0, 10}, 1, 0, 250, roadnet::kCarNodes, J(3, 0)},
      {"north from mid-street", {100, 20, 10}, 0, 1, 100, roadnet::kCarNodes, J(1, 2)},
      {"off the east edge: no turning back", {0, 0, 10}, 1, 0, 400, roadnet::kCarNodes, -1},
      {"into the spur", {300, 100, 10}, 1, 0, 50, roadnet::kCarNodes, net.SpurEnd()},
      {"along the pavement", {0, 0, 10}, 1, 0, 150, roadnet::kPedNodes, net.PedNode(2, 0)},
      {"no node within 30 m", {50, 50, 10}, 1, 0, 10, roadnet::kCarNodes, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(city::WalkRoadGraph(c.from, c.hx, c.hy, c.distance, c.nodeType), c.expected) << c.name;
}

// Heading diagonally, the first junction offers two equal choices and the
// shared random sequence picks one; from there the walk keeps the heading
// of the street it took.
TEST_F(CityGridNet, DiagonalHeadingChoosesAtRandomThenKeepsToItsStreet) {
  const city::CityVec3 start{10, 10, 10};
  const float h = std::sqrt(0.5f);
  std::set<int32_t> ends;
  // 24 walks draw on one shared random sequence; the set must hold exactly the two ends, so both
  // choices come up and no other end does.
  for (int k = 0; k < 24; ++k) ends.insert(city::WalkRoadGraph(start, h, h, 150, roadnet::kCarNodes));
  EXPECT_EQ(ends, (std::set<int32_t>{J(2, 0), J(0, 2)}));
}

TEST_F(CityGridNet, DeadEndsOfTheGrid) {
  EXPECT_TRUE(city::IsDeadEndPair(net.SpurJunction(), net.SpurEnd()));
  // Junctions with more than one way on are no dead ends.
  EXPECT_FALSE(city::IsDeadEndPair(J(2, 1), J(3, 1)));
  EXPECT_FALSE(city::IsDeadEndPair(J(0, 0), J(1, 0)));
  // The corner (3, 0) reached from (2, 0) leaves only by the one-way street
  // north, which runs its way; closed the other way round it is a dead end.
  EXPECT_FALSE(city::IsDeadEndPair(J(2, 0), J(3, 0)));
  net.SetLanes(net.LinkBetween(J(3, 0), J(3, 1)), 0x01);
  EXPECT_TRUE(city::IsDeadEndPair(J(2, 0), J(3, 0)));
}

// A car at the spur's junction whose next node is the spur's end.
TEST_F(CityGridNet, AvoidDeadEndTurnsWhereStraightOnIsClosed) {
  // Writing the rail code lets the turns below build their curves.
  world.city.WriteRailCode();
  struct Case {
    const char* name;
    int32_t prev;
    uint8_t oneWayLanes;  // the lanes of the street from (3, 0) to (3, 1)
    int32_t lane;
    int32_t expected, expectedLane;
  };
  // The car reaches the spur's junction from prev and must not go on to the spur's end. From the
  // west, right comes before left unless the street on the right is one-way against it. From the
  // north, straight on is closed, so the car turns right. From the south, it goes straight on.
  // Every new lane is 0.
  const Case cases[] = {
      {"from the west, right is one-way against it: left", J(2, 1), 0x08, 1, J(3, 2), 0},
      {"from the west, both ways open: right before left", J(2, 1), 0x09, 1, J(3, 0), 0},
      {"from the north, straight is one-way against it: right", J(3, 2), 0x08, 0, J(2, 1), 0},
      {"from the south: straight on", J(3, 0), 0x08, 0, J(3, 2), 0},
  };
  const int32_t cur = net.SpurJunction();
  for (const Case& c : cases) {
    net.SetLanes(net.LinkBetween(J(3, 0), J(3, 1)), c.oneWayLanes);
    const game::RwV3d a = net.Position(c.prev), b = net.Position(cur);
    CVehicle* car = AutopilotCar({(a.x + b.x) / 2, (a.y + b.y) / 2, 10}, net.LinkBetween(c.prev, cur),
                                 net.LinkBetween(cur, net.SpurEnd()), cur, net.SpurEnd());
    car->previousNode = c.prev;
    // The direction sign follows node index order, the same rule the check on nextDirection uses.
    car->currentDirection = static_cast<int8_t>(cur > c.prev ? 1 : -1);
    car->currentLane = static_cast<int8_t>(c.lane);
    car->curveTime = 1000;
    car->curveEntered = static_cast<int32_t>(world.city.TimerMs()) - 100;
    city::AvoidDeadEnd(0, car);
    EXPECT_EQ(car->nextNode, c.expected) << c.name;
    EXPECT_EQ(car->nextLink, net.LinkBetween(cur, c.expected)) << c.name;
    EXPECT_EQ(car->nextDirection, c.expected > cur ? 1 : -1) << c.name;
    EXPECT_EQ(car->nextLane, c.expectedLane) << c.name;
    // Freed before the next case places its own car at the junction.
    world.city.FreeCar(car);
  }
  // The car turned in all four cases, so four avoids are counted.
  EXPECT_EQ(city::City().counters.deadEndAvoids, 4u);
}

}  // namespace
