// One car attempt at a time on the small city: the road net round the
// player with its blocks, the vehicle control taken as installed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "city/car_spawn.h"
#include "city/state.h"
#include "game/addresses.h"
#include "tests/support/doubles/city_world_game.h"
#include "tests/support/doubles/road_net.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;

// The lane's own verdicts, before any point on it is tried.
TEST(CityCarLane, SpanAndBadLinksDecideBeforeAnyPoint) {
  // Each case gives the three inputs LaneReason takes and the reason it must return; nullptr means
  // the lane is accepted.
  struct Case {
    bool have;
    float span;
    uint32_t bad;
    const char* reason;
  };
  // Span bounds 6 and 80 are both accepted, while 5.99, 80.01 and NaN fail as span. A false first
  // flag fails as links even with a good span. A third value of 2 still passes, but 3 turns the
  // lane to bad-link.
  for (const Case c : {Case{true, 6.0f, 0, nullptr}, Case{true, 80.0f, 2, nullptr}, Case{true, 5.99f, 0, "span"},
                       Case{true, 80.01f, 0, "span"}, Case{true, std::nanf(""), 0, "span"},
                       Case{false, 40.0f, 0, "links"}, Case{true, 40.0f, 3, "bad-link"}}) {
    const char* reason = city::LaneReason(c.have, c.span, c.bad);
    // A null reason is mapped to the empty string so that accepted and rejected lanes compare
    // through one EXPECT_STREQ; the span labels a failing case.
    EXPECT_STREQ(reason ? reason : "", c.reason ? c.reason : "") << c.span;
  }
}

// The model counter is masked with & 7, so counter 0 picks 130 and counter 2 picks 140. The driver
// model depends on the car model and both further arguments: 130 with 0,0 gives 9, and 140 with
// 2,1 gives 29.
TEST(CityCarModels, TheCounterAndTheSlotChooseCarAndDriver) {
  EXPECT_EQ(city::CityCarModels[0 & 7], 130);
  EXPECT_EQ(city::ChooseDriverModel(130, 0, 0), 9);
  EXPECT_EQ(city::CityCarModels[2 & 7], 140);
  EXPECT_EQ(city::CarModelClass(140), 2u);
  EXPECT_EQ(city::ChooseDriverModel(140, 2, 1), 29);
  EXPECT_EQ(city::CarModelClass(152), 16u);
  EXPECT_EQ(city::CarModelClass(149), 1u);
}

// Distances are taken from the last float, 10. Case 1: 11 and 9 are both 1 away, and the upward 11
// wins. Case 2: 9.5 is 0.5 away against 2, so it wins. Case 3: a lone upward hit 3.5 away is
// refused. Case 4: a missing upward hit with a NaN downward one is refused.
TEST(CityCarRoad, TheUpwardHitWinsATie) {
  float road = 0.0f;
  EXPECT_TRUE(city::ChooseRoadHeight(true, 11.0f, true, 9.0f, 10.0f, road));
  EXPECT_FLOAT_EQ(road, 11.0f);
  EXPECT_TRUE(city::ChooseRoadHeight(true, 12.0f, true, 9.5f, 10.0f, road));
  EXPECT_FLOAT_EQ(road, 9.5f);
  EXPECT_FALSE(city::ChooseRoadHeight(true, 13.5f, false, 0.0f, 10.0f, road));
  EXPECT_FALSE(city::ChooseRoadHeight(false, 10.0f, true, std::nanf(""), 10.0f, road));
}

struct CarSpawnTest : CityFixture {
  // The origin lies two spacings west of kCityStreetPoint, so the street point sits two spacings
  // east along the net's first row.
  roadnet::RoadNet net{world.city, world.game(), 4, 3,
                       game::RwV3d{sim::kCityStreetPoint.x - 2 * roadnet::RoadNet::kSpacing, sim::kCityStreetPoint.y,
                                   sim::kCityStreetPoint.z}};
  sim::CityWorldGame cityWorld{world, world.city, &net};

  // Blocks are laid between the 4 by 3 streets before the actors exist. The vehicle control is
  // marked installed, because without it no attempt is made (see the first fixture test). The car
  // and driver models the tests expect are loaded up front.
  void SetUp() override {
    CityFixture::SetUp();
    cityWorld.AddBlocksBetweenStreets(4, 3);
    EnsureActors();
    City().CityDispatchInstalled = true;
    world.loadSteps = 0;
    for (int32_t model : {130, 135, 140, 9, 11, 12, 29}) world.LoadModel(model);
  }
  bool Spawn() { return city::SpawnCityCar(world.player, now); }
  // Attempts until one touched a car (created or rolled back).
  bool AttemptUntilTouched(int tries = 40) {
    for (int i = 0; i < tries; ++i) {
      const uint32_t before = City().counters.rollbacks + City().counters.carsCreated;
      Spawn();
      now += 1000;
      if (City().counters.rollbacks + City().counters.carsCreated != before) return true;
    }
    return false;
  }
  // Matches the prefix anywhere in a line, not only at its start. Returns the first match, or an
  // empty string that the tests compare with "".
  std::string Line(const std::string& prefix) const {
    for (const std::string& l : world.Log())
      if (l.find(prefix) != std::string::npos) return l;
    return std::string();
  }
};

TEST_F(CarSpawnTest, WithoutTheVehicleControlNothingIsTried) {
  City().CityDispatchInstalled = false;
  EXPECT_FALSE(Spawn());
  EXPECT_TRUE(world.ModelRequests().empty());
  EXPECT_EQ(City().counters.rollbacks, 0u);
}

// Every slot is held by a car placed far off, so there is nowhere to spawn.
TEST_F(CarSpawnTest, NoSlotToTakeMeansNothingWasTried) {
  for (int i = 0; i < city::kCitySlotCount; ++i) PlaceCar(i, Near(200.0f + 10.0f * i), false);
  EXPECT_FALSE(Spawn());
  // Free slots whose drivers are still on the street do not count either.
  for (int i = 0; i < city::kCitySlotCount; ++i) {
    Slot(i) = city::CitySlot{};
    // Actor kCityWalkerCount + i is slot i's driver, here left standing at -50 m while its slot is
    // empty.
    PlaceActor(city::kCityWalkerCount + i, Near(-50.0f));
  }
  EXPECT_FALSE(Spawn());
  EXPECT_TRUE(world.ModelRequests().empty());
}

// A slot marked both parked and released is not reused: its car moves to RetiredCars and the slot
// is cleared.
TEST_F(CarSpawnTest, AnUnfitParkedCarIsRetiredAndTheNextSlotTaken) {
  CVehicle* car = PlaceCar(0, Near(300.0f), false);
  Slot(0).parked = true;
  Slot(0).released = true;
  EXPECT_TRUE(Spawn());
  EXPECT_EQ(Slot(0).car, nullptr);
  ASSERT_EQ(City().RetiredCars.size(), 1u);
  EXPECT_EQ(City().RetiredCars[0].car, car);
  EXPECT_NE(Line("why=unfit for reuse reason=kept slot=0"), "");
  // The attempt went on with slot 1: its models were asked for.
  EXPECT_FALSE(world.ModelRequests().empty());
}

TEST_F(CarSpawnTest, EightFreeVehicleEntriesStopANewCarButNotAParkedOne) {
  // 32 cars leave eight free entries; the 33rd below leaves seven, as the test name counts them.
  for (int i = 0; i < 32; ++i) world.city.AddCar(130, Near(500.0f + i));
  // Spawn reports true here although no model was asked for and no car was made or rolled back.
  EXPECT_TRUE(Spawn());
  EXPECT_TRUE(world.ModelRequests().empty());
  EXPECT_EQ(City().counters.rollbacks + City().counters.carsCreated, 0u);

  CVehicle* parked = world.city.AddCar(135, Near(600.0f));  // the pool's 33rd: 7 free
  Slot(0).car = parked;
  Slot(0).handle = world.city.HandleOf(parked);
  Slot(0).parked = true;
  EXPECT_TRUE(Spawn());
  ASSERT_FALSE(world.ModelRequests().empty());
  // The parked car's own model, 135, is the first one requested, so a parked car is reused even
  // when fewer entries are free.
  EXPECT_EQ(world.ModelRequests()[0].first, 135);
}

TEST_F(CarSpawnTest, ACarIsMadeSeatedAndLoggedOnTheSyntheticCity) {
  world.city.WriteRailCode();
  // The first touched attempt may be a rollback; the loop keeps going until one car is actually
  // created.
  ASSERT_TRUE(AttemptUntilTouched());
  // A rolled-back attempt leaves the car parked in slot 0 for the next one.
  for (int i = 0; i < 40 && City().counters.carsCreated == 0; ++i) AttemptUntilTouched();
  ASSERT_EQ(City().counters.carsCreated, 1u);
  // Only one car was ever constructed, so every rollback before the creation reused the same
  // parked car.
  EXPECT_EQ(cityWorld.constructed.size(), 1u);
  CVehicle* car = Slot(0).car;
  ASSERT_NE(car, nullptr);
  EXPECT_FALSE(Slot(0).parked);
  // The counter advances only on a creation; after rollbacks alone it stays 0, as the rollback
  // test shows.
  EXPECT_EQ(City().CityCarModelCounter, 1u);
  const CPed* driver = Actor(city::kCityWalkerCount).ped;
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(car->driver.get(), driver);
  EXPECT_EQ(driver->vehicle.get(), car);
  EXPECT_EQ(driver->inVehicle, 1);
  EXPECT_EQ(driver->pedState, 50);
  // Driver model 9 is ChooseDriverModel(130, 0, 0) from the model test.
  EXPECT_EQ(Actor(city::kCityWalkerCount).model, 9);
  const std::string line = Line("City traffic created model=130 driverModel=9 slot=0 lane=1 laneSpan=");
  ASSERT_NE(line, "");
  EXPECT_NE(line.find(" midLink=0 "), std::string::npos);
  EXPECT_NE(line.find(" rail=1 "), std::string::npos);
  EXPECT_NE(line.find(" status=2 "), std::string::npos);
  EXPECT_NE(line.find(" wheelDrops=0"), std::string::npos);
  EXPECT_EQ(City().recentSpawns.counter, 1u);
  EXPECT_EQ(City().recentSpawns.entries[0].x, car->entity.placement.pos.x);
  EXPECT_EQ(car->cruiseSpeed, 16);
  EXPECT_NE(Slot(0).spawnLinkA, -1);
}

// No rail code is written, so the car goes to physics with status 3 instead of status 2 on its
// rails.
TEST_F(CarSpawnTest, WithoutRailsTheCarIsPlacedByPhysicsOnAllFourWheels) {
  for (int i = 0; i < 40 && City().counters.carsCreated == 0; ++i) AttemptUntilTouched();
  ASSERT_EQ(City().counters.carsCreated, 1u);
  const std::string line = Line("City traffic created model=130");
  EXPECT_NE(line.find(" rail=0 "), std::string::npos);
  EXPECT_NE(line.find(" status=3 "), std::string::npos);
  EXPECT_NE(line.find(" wheelDrops=0.000000,0.000000,0.000000,0.000000"), std::string::npos);
  EXPECT_EQ(cityWorld.toPhysics.size(), 1u);
}

TEST_F(CarSpawnTest, AVisiblePointIsFollowedByTheNextButABadLinkTriesNone) {
  world.city.WriteRailCode();
  // Only the lane points count as on screen (the nodes lie on whole
  // hundreds east of the net's origin, the lane points off them).
  int32_t lanePoints = 0;
  // Counts every point the spawn asks about that is off the junction nodes, and reports only those
  // as visible.
  cityWorld.inView = [&](const game::RwV3d& c, float) {
    const bool onNode = std::fmod(std::fabs(c.x - 20.0f), 100.0f) < 0.01f;
    if (!onNode) ++lanePoints;
    return !onNode;
  };
  // The player stands on the inner junction (1, 1), so lanes on every side are near.
  world.player->entity.placement.pos = net.Position(net.Junction(1, 1));
  bool sawVisible = false;
  for (int i = 0; i < 200 && !sawVisible; ++i) {
    lanePoints = 0;
    const uint32_t skips = City().counters.laneSkips;
    AttemptUntilTouched(1);
    // Only attempts that ended in a new lane skip whose last log line says visible are examined.
    if (City().counters.laneSkips == skips) continue;
    const std::vector<std::string> log = world.Log();
    if (log.back().find("reason=visible") == std::string::npos) continue;
    sawVisible = true;
    EXPECT_EQ(lanePoints, 3);  // 0.55, then 0.75 and 0.35 were tried too
  }
  ASSERT_TRUE(sawVisible);

  // Every pair of links 0 to 39 is listed as bad, so each lane the spawn picks is refused before
  // any point on it is asked about.
  for (uint32_t a = 0; a < 40; ++a)
    for (uint32_t b = 0; b < 40; ++b) City().badLinkPairs.push_back({a, b, 3});
  lanePoints = 0;
  const uint32_t skips = City().counters.laneSkips;
  for (int i = 0; i < 40 && City().counters.laneSkips == skips; ++i) AttemptUntilTouched(1);
  ASSERT_GT(City().counters.laneSkips, skips);
  EXPECT_EQ(lanePoints, 0);
  EXPECT_NE(world.Log().back().find("reason=bad-link have=1"), std::string::npos);
}

TEST_F(CarSpawnTest, ARolledBackCarIsReusedInItsSlotAndRepairedOnlyWithTheVerifiedFix) {
  // With the repair routine's code broken, a rolled-back car must stay unrepaired.
  world.BreakCode(game::Sym::AutomobileFix);
  // The place-on-road routine leaves every car a metre too high.
  cityWorld.placeError = 1.0f;
  for (int i = 0; i < 60 && City().counters.rollbacks < 2; ++i) AttemptUntilTouched(1);
  ASSERT_GE(City().counters.rollbacks, 2u);
  EXPECT_EQ(City().counters.carsCreated, 0u);
  // Both rollbacks used the single constructed car, which stays parked in slot 0 for the next
  // attempt.
  EXPECT_EQ(cityWorld.constructed.size(), 1u);
  EXPECT_EQ(Slot(0).car, cityWorld.constructed[0]);
  EXPECT_TRUE(Slot(0).parked);
  EXPECT_TRUE(cityWorld.repairs.empty());
  EXPECT_EQ(City().counters.carRepairs, 0u);
  // No car was created, so the model counter never advanced.
  EXPECT_EQ(City().CityCarModelCounter, 0u);
}

TEST_F(CarSpawnTest, AReusedCarIsRepairedWithTheVerifiedFix) {
  cityWorld.placeError = 1.0f;
  // Loops until a repair has happened and the placement failure was logged; the first attempt only
  // builds the car, and later ones reuse it.
  for (int i = 0; i < 100 && (cityWorld.repairs.empty() || Line("road placement failed") == ""); ++i)
    AttemptUntilTouched(1);
  EXPECT_EQ(cityWorld.constructed.size(), 1u);
  EXPECT_FALSE(cityWorld.repairs.empty());
  EXPECT_GE(City().counters.carRepairs, 1u);
  EXPECT_NE(Line("City traffic spawn skipped: road placement failed z="), "");
}

TEST_F(CarSpawnTest, NoDriverPedRollsBackWithoutTouchingAPed) {
  // The game's ped creation answers null, so the driver cannot be seated.
  world.addPedAnswersNull = true;
  for (int i = 0; i < 60 && Line("driver not seated") == ""; ++i) AttemptUntilTouched(1);
  EXPECT_NE(Line("City traffic rolled back: driver not seated model=130"), "");
  // Slot 0's driver actor is left without a ped, and the car stays parked for reuse.
  EXPECT_EQ(Actor(city::kCityWalkerCount).ped, nullptr);
  EXPECT_TRUE(Slot(0).parked);
  EXPECT_EQ(City().counters.carsCreated, 0u);
}

}  // namespace
