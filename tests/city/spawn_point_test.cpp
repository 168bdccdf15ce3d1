// The search for a spawn point ahead of the player and the small world
// tests the spawners share, on the small city's world with one node the
// nearest-node search always answers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "city/spawn_point.h"
#include "city/state.h"
#include "club/state.h"
#include "game/addresses.h"
#include "tests/support/doubles/city_world_game.h"
#include "tests/support/doubles/path_tables.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// One recorded call to the nearest-node search: the centre it searched round, the node type, and
// the radius.
struct Query {
  game::RwV3d at;
  int32_t type;
  float within;
};

// The fixture swaps the nearest-node search for a recorder that returns `answer`. It also makes
// every point out of view, so visibility never refuses a point unless a test sets it to.
struct SpawnPointTest : CityFixture {
  sim::CityWorldGame cityWorld{world, world.city};
  std::vector<Query> queries;
  int32_t answer = -1;  // what the nearest-node search answers

  void SetUp() override {
    CityFixture::SetUp();
    // `answer` starts at -1, so until `PutNode` runs every search finds nothing and all attempts
    // are logged.
    world.city.nearestSearch = [this](const game::RwV3d& at, int32_t type, float within) {
      queries.push_back({at, type, within});
      return answer;
    };
    cityWorld.inView = [](const game::RwV3d&, float) { return false; };
  }

  // Node 0 at (dx, dy) from the player and dz above him; the search finds it.
  void PutNode(float dx, float dy, float dz = 0.0f) {
    const game::RwV3d& p = world.player->entity.placement.pos;
    // Node 0 is moved to the requested spot, and the ground height is set to the node's height.
    // Without that, the ground probe would disagree with the node's z.
    sim::WritePathNodePosition(world.game(), 0, {p.x + dx, p.y + dy, p.z + dz});
    world.game().Write(game::En10(game::Sym::PathNodes) + 16, {0});
    cityWorld.groundZ = p.z + dz;
    // From now on the search answers node 0 whatever centre or radius it is asked about, so only
    // the distance and height rules decide.
    answer = 0;
  }
  // Wraps the spawn-point search and throws away the heading. `out` gets the point even when the
  // search fails.
  bool Find(bool forCar, city::CityVec3* out = nullptr) {
    city::CityVec3 point;
    float heading = 0.0f;
    const bool found = city::FindSpawnPointAhead(world.player, forCar, point, heading);
    if (out) *out = point;
    return found;
  }
  // Horizontal distance only; the height rules are tested separately.
  float Distance(const game::RwV3d& q) const {
    const game::RwV3d& p = world.player->entity.placement.pos;
    return std::hypot(q.x - p.x, q.y - p.y);
  }
};

// With no node to find, all attempts fail and every query shows up. The queries are told apart by
// radius: 30 m walks from the player (3), 60 m searches ahead (6) and 100 m searches around (2),
// 11 in all.
TEST_F(SpawnPointTest, AFastPlayerWalksTheGraphAheadSearchesNearHisHeadingAndSometimesAround) {
  SetPlayerSpeed(30.0f);  // along +y: the heading is pi/2
  EXPECT_FALSE(Find(true));
  std::vector<Query> walks, ahead, around;
  for (const Query& q : queries) (q.within == 30.0f ? walks : q.within == 60.0f ? ahead : around).push_back(q);
  // Attempts 0, 4 and 6 start a graph walk at the player.
  ASSERT_EQ(walks.size(), 3u);
  for (const Query& q : walks) EXPECT_LT(Distance(q.at), 0.01f);
  // Every attempt but 2 and 5 searches round a point 100..195 m out within
  // 0.6 rad of the heading.
  ASSERT_EQ(ahead.size(), 6u);
  const game::RwV3d& p = world.player->entity.placement.pos;
  for (const Query& q : ahead) {
    EXPECT_GE(Distance(q.at), 99.9f);
    EXPECT_LE(Distance(q.at), 195.1f);
    EXPECT_LE(std::fabs(std::atan2(q.at.y - p.y, q.at.x - p.x) - 1.5708f), 0.601f);
  }
  ASSERT_EQ(around.size(), 2u);
  for (const Query& q : around) {
    EXPECT_EQ(q.within, 100.0f);
    EXPECT_NEAR(Distance(q.at), 105.0f, 0.01f);
  }
}

TEST_F(SpawnPointTest, TheDistanceWindowFollowsThePlayersSpeed) {
  struct Case {
    float speed, distance;
    bool forCar, found;
  };
  // The node sits at distance d along the (0.6, 0.8) direction, so its horizontal distance is
  // exactly d. The accepted window follows speed: a car at 30 m/s takes 95..200 m and at 2 m/s
  // 35..105 m, while a walker at 2 m/s needs more than 22 m and at 10 m/s at most 125 m.
  for (const Case c : {Case{30.0f, 94.0f, true, false}, Case{30.0f, 96.0f, true, true}, Case{30.0f, 199.0f, true, true},
                       Case{30.0f, 201.0f, true, false}, Case{2.0f, 34.0f, true, false}, Case{2.0f, 36.0f, true, true},
                       Case{2.0f, 104.0f, true, true}, Case{2.0f, 106.0f, true, false},
                       Case{2.0f, 21.0f, false, false}, Case{2.0f, 23.0f, false, true},
                       Case{10.0f, 124.0f, false, true}, Case{10.0f, 126.0f, false, false}}) {
    SetPlayerSpeed(c.speed);
    PutNode(c.distance * 0.6f, c.distance * 0.8f);
    EXPECT_EQ(Find(c.forCar), c.found) << "speed " << c.speed << " distance " << c.distance;
  }
}

// At 2.5 m/s there is no walk or heading search: all 8 attempts search round a point 65 m out,
// each with a 100 m radius, compared with 105 m for the fast player.
TEST_F(SpawnPointTest, ASlowPlayerIsSearchedAroundAtSixtyFiveMetres) {
  SetPlayerSpeed(2.5f);
  EXPECT_FALSE(Find(true));
  ASSERT_EQ(queries.size(), 8u);
  for (const Query& q : queries) {
    EXPECT_EQ(q.within, 100.0f);
    EXPECT_NEAR(Distance(q.at), 65.0f, 0.01f);
  }
}

// A node up to 12 m above or below the player is taken at its own height, and 12.5 m is refused
// either way.
TEST_F(SpawnPointTest, ANodeTwelveMetresAboveOrBelowPassesHalfAMetreMoreDoesNot) {
  for (float dz : {12.0f, -12.0f}) {
    PutNode(0.0f, 50.0f, dz);
    city::CityVec3 p;
    EXPECT_TRUE(Find(true, &p)) << dz;
    EXPECT_FLOAT_EQ(p.z, world.player->entity.placement.pos.z + dz);
  }
  for (float dz : {12.5f, -12.5f}) {
    PutNode(0.0f, 50.0f, dz);
    EXPECT_FALSE(Find(true)) << dz;
  }
}

TEST_F(SpawnPointTest, OnScreenACarNeedsAHundredMetresAndAWalkerSixty) {
  cityWorld.inView = [](const game::RwV3d&, float) { return true; };
  PutNode(0.0f, 99.0f);
  EXPECT_FALSE(Find(true));
  PutNode(0.0f, 100.5f);
  EXPECT_TRUE(Find(true));
  EXPECT_EQ(City().counters.spawnsVisibleFar, 1u);
  PutNode(0.0f, 59.0f);
  EXPECT_FALSE(Find(false));
  PutNode(0.0f, 61.0f);
  city::CityVec3 p;
  EXPECT_TRUE(Find(false, &p));
  EXPECT_FLOAT_EQ(p.z, cityWorld.groundZ + 1.04f);
  // Without a camera every point counts as seen.
  cityWorld.inView = [](const game::RwV3d&, float) { return false; };
  // Without a camera, 99 m is refused even though `inView` says no: every point counts as seen.
  cityWorld.SetCamera(false);
  PutNode(0.0f, 99.0f);
  EXPECT_FALSE(Find(true));
}

TEST_F(SpawnPointTest, AnUnloadedAreaWithinFortyMetresRefusesThePoint) {
  const city::CityVec3 point{100.0f, 100.0f, 10.0f};
  // An unloaded slot whose rectangle starts 39 m east of the point lies within 40 m, so the check
  // fails and both wait counters rise. At 41 m the slot no longer matters.
  world.SetCollisionSlot(3, 139.0f, 90.0f, 160.0f, 110.0f, false);  // 39 m east
  EXPECT_FALSE(city::IsCollisionLoadedAt(point));
  EXPECT_EQ(City().counters.collisionWaits, 1u);
  EXPECT_EQ(City().counters.collisionStrictWaits, 1u);
  world.SetCollisionSlot(3, 141.0f, 90.0f, 160.0f, 110.0f, false);  // 41 m east
  EXPECT_TRUE(city::IsCollisionLoadedAt(point));
  // When the game's own test answers false, the check fails as well, but only `collisionWaits`
  // rises, not the strict counter. The "active" line is written once over all three checks.
  world.collisionTestAnswer = false;
  EXPECT_FALSE(city::IsCollisionLoadedAt(point));
  EXPECT_EQ(City().counters.collisionWaits, 2u);
  EXPECT_EQ(City().counters.collisionStrictWaits, 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "City collision-loaded check active (0x62A050)"), 1u);
}

TEST_F(SpawnPointTest, WithOtherCollisionCodeTheCheckAlwaysPasses) {
  // Once the code at that symbol is broken, the check passes even though the game's test would say
  // false. "Unavailable" is logged only once over the two calls.
  world.BreakCode(game::Sym::CollisionLoadedTest);
  world.collisionTestAnswer = false;
  EXPECT_TRUE(city::IsCollisionLoadedAt({0.0f, 0.0f, 10.0f}));
  EXPECT_TRUE(city::IsCollisionLoadedAt({0.0f, 0.0f, 10.0f}));
  EXPECT_EQ(CountPrefix(world.Log(), "City collision-loaded check unavailable"), 1u);
}

TEST_F(SpawnPointTest, NoVehicleIsTheSquareRootOfABillionAway) {
  // With no vehicle, or with the only vehicle excluded, the distance is sqrt(1e9), which acts as
  // "nothing near".
  EXPECT_FLOAT_EQ(city::NearestVehicleDistance({0.0f, 0.0f, 0.0f}, nullptr), std::sqrt(1e9f));
  CVehicle* car = world.city.AddCar(130, Near(0.0f, 30.0f));
  EXPECT_FLOAT_EQ(city::NearestVehicleDistance({Near(0.0f).x, Near(0.0f).y, 10.0f}, nullptr), 30.0f);
  EXPECT_FLOAT_EQ(city::NearestVehicleDistance({0.0f, 0.0f, 0.0f}, car), std::sqrt(1e9f));
}

TEST_F(SpawnPointTest, ASpotIsClearOfPedsAndVehiclesOnlyBeyondTheirRadii) {
  const game::RwV3d at = Near(0.0f, 40.0f);
  const city::CityVec3 point{at.x, at.y, at.z};
  CPed* ped = world.AddPed(20);
  ped->entity.placement.pos = {at.x + 2.9f, at.y, at.z};
  // A ped 2.9 m away is inside the 3 m radius and blocks, but lifting it 4 m clears the spot. A
  // car 11 m away and 5.9 m up still blocks within 12 m, unless it is the ignored vehicle or its
  // `flags51`/`flags52` are zero.
  EXPECT_FALSE(city::IsSpotClear(point, 3.0f, 5.0f, nullptr));
  ped->entity.placement.pos.z += 4.0f;
  EXPECT_TRUE(city::IsSpotClear(point, 3.0f, 5.0f, nullptr));
  CVehicle* car = world.city.AddCar(130, {at.x, at.y + 11.0f, at.z + 5.9f});
  EXPECT_FALSE(city::IsSpotClear(point, 6.0f, 12.0f, nullptr));
  EXPECT_TRUE(city::IsSpotClear(point, 6.0f, 12.0f, car));
  car->entity.flags51 = 0;
  car->entity.flags52 = 0;
  EXPECT_TRUE(city::IsSpotClear(point, 6.0f, 12.0f, nullptr));
}

TEST_F(SpawnPointTest, AWheelOverAHoleHasNoHitAndDropsNinetyNine) {
  CVehicle* car = world.city.AddCar(130, {100.0f, 100.0f, cityWorld.groundZ + 0.75f});
  // A wheel over a hole gets hit 0 and a drop of 99, while the other three land with drop 0. One
  // missing hit is enough to fail the road test.
  cityWorld.holes.push_back({98.0f, 100.5f, 99.5f, 103.0f});  // under the front left wheel (-1, 1.8)
  const city::WheelDrops wheels = city::MeasureWheelDrops(car, 0.75f);
  EXPECT_EQ(wheels.hit[0], 0);
  EXPECT_FLOAT_EQ(wheels.drop[0], 99.0f);
  for (size_t w = 1; w < 4; ++w) {
    EXPECT_EQ(wheels.hit[w], 1);
    EXPECT_FLOAT_EQ(wheels.drop[w], 0.0f);
  }
  EXPECT_FALSE(city::AreWheelsOnRoad(wheels));
}

TEST_F(SpawnPointTest, WheelsWithinThirtyCentimetresStandOnTheRoad) {
  // Every wheel needs a hit and |drop| ≤ 0.3 m, inclusive: 0.3 and -0.3 pass, 0.31 fails, and NaN
  // fails because no comparison with it holds.
  city::WheelDrops wheels;
  wheels.hit = {1, 1, 1, 1};
  wheels.drop = {0.3f, -0.3f, 0.0f, 0.1f};
  EXPECT_TRUE(city::AreWheelsOnRoad(wheels));
  wheels.drop[2] = 0.31f;
  EXPECT_FALSE(city::AreWheelsOnRoad(wheels));
  wheels.drop[2] = std::nanf("");
  EXPECT_FALSE(city::AreWheelsOnRoad(wheels));
}

TEST_F(SpawnPointTest, ACarInsideABuildingIsNotClearOfTheWorld) {
  CVehicle* car = world.city.AddCar(130, {100.0f, 100.0f, cityWorld.groundZ + 0.75f});
  EXPECT_TRUE(city::IsCarClearOfWorld(car));
  // A building box whose near face is 1.2 m right of the car's centre overlaps the car's body, so
  // the car is no longer clear.
  cityWorld.buildings.push_back({101.2f, 90.0f, 0.0f, 120.0f, 110.0f, 40.0f});  // touches the right side
  EXPECT_FALSE(city::IsCarClearOfWorld(car));
}

// The heading is atan2(-dx, dy) to the float, signs of zero and of pi
// included: a street along an axis gives every car the heading the C
// library's atan2 would, and any other direction is within a unit in the
// last place of it (the plug-in's own series, which is the same float on
// the i386 DLL and here).
TEST_F(SpawnPointTest, HeadingOfADirection) {
  // Straight ahead (0, 1) gives 0, and a direction of (1, 0) gives -pi/2 as a float.
  EXPECT_FLOAT_EQ(city::HeadingOfDirection(0.0f, 1.0f), 0.0f);
  EXPECT_FLOAT_EQ(city::HeadingOfDirection(1.0f, 0.0f), -1.5707964f);
  struct Direction {
    float dx, dy;
  } const directions[] = {{0, 1},    {-0.0f, 1}, {0, -1},      {-0.0f, -1},   {1, 0},   {-1, 0},   {1, 0.0f},
                          {1, -0.0f}, {3, 4},    {-3, -4},     {0.6f, -0.8f}, {-7, 24}, {1e-30f, 1}, {5, -1e-30f}};
  for (const Direction& d : directions) {
    SCOPED_TRACE(std::to_string(d.dx) + (std::signbit(d.dx) ? " (-)" : "") + ", " + std::to_string(d.dy));
    const float heading = city::HeadingOfDirection(d.dx, d.dy), library = std::atan2(-d.dx, d.dy);
    EXPECT_EQ(std::signbit(heading), std::signbit(library));
    // On the axes the result must be bit-equal. Elsewhere the gap may be at most one step of the
    // library value towards zero.
    if (library == 0.0f || std::fabs(library) == 3.14159274f) {
      EXPECT_EQ(heading, library);
    } else {
      EXPECT_LE(std::fabs(heading - library), std::fabs(std::nextafter(library, 0.0f) - library));
    }
  }
}

TEST_F(SpawnPointTest, AFireOnThePedIsPutOutAndAForeignOneOnlyLetGo) {
  CPed* ped = world.AddPed(20);
  // The ped's own fire is put out and the ped's fire field cleared. A fire owned by the player is
  // only unlinked and never put out.
  CFire* own = world.AddFire(ped);
  world.SetFire(ped, game::AddrOf(own));
  city::PutOutPedFire(ped);
  ASSERT_EQ(cityWorld.extinguished.size(), 1u);
  EXPECT_EQ(cityWorld.extinguished[0], own);
  EXPECT_EQ(world.Fire(ped), 0u);

  CFire* foreign = world.AddFire(world.player);
  world.SetFire(ped, game::AddrOf(foreign));
  city::PutOutPedFire(ped);
  EXPECT_EQ(cityWorld.extinguished.size(), 1u);
  EXPECT_EQ(world.Fire(ped), 0u);

  // While the ped layout is unknown the ped is not touched.
  world.SetFire(ped, game::AddrOf(own));
  // With `PrivatePedMemory.ready` at 0 the ped's fire field is left exactly as it was.
  club::Club().PrivatePedMemory.ready = 0;
  city::PutOutPedFire(ped);
  EXPECT_EQ(world.Fire(ped), game::AddrOf(own));
}

}  // namespace
