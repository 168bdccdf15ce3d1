// A city car behind a parked vehicle: when the wait starts, which side the
// pass takes, what aborts and ends it, when a waiting car is given up, and
// the side and zone checks underneath.
#include "city/parked_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "tests/city/city_yield_fixture.h"

namespace {

using citytest::YieldFixture;

// Handle returns this when it puts no cap on the car's speed; it is also fed to CanGiveUpWait as a
// distance.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ParkedPass : YieldFixture {
  CVehicle* car = nullptr;
  CVehicle* obstacle = nullptr;

  // Model 131 is the obstacle's model; the car uses model 130, the default in Car.
  void SetUp() override {
    YieldFixture::SetUp();
    // Obstacle boxes: half width 1.0, half length 2.5.
    sup.SetModelBox(131, {-1.0f, -2.5f, -1.0f}, {1.0f, 2.5f, 1.0f});
  }
  // The car 30 m north of the player heading north, the obstacle `gap`
  // metres (centre to centre) ahead of it and `side` to its right.
  void Scene(float gap, float side = 0.0f) {
    car = SlotCar(0, 0.0f, 30.0f);
    car->drivingStyle = 0;
    // Physics status, standing still, with no driver and no passengers, so the obstacle can count
    // as a parked vehicle.
    obstacle = Car(side, 30.0f + gap, 0.0f, 1.0f, kEntityStatusPhysics, 131);
    car->cruiseSpeed = 12;
  }
  // Returns the speed cap for slot 0's car; `ahead` is the obstacle's distance along the car's
  // heading, centre to centre, and `lateral` its offset to the right.
  float Handle(CVehicle* candidate, float ahead, float lateral = 0.0f) {
    return city::HandleParkedObstacle(0, Slot(0), car, candidate, ahead, lateral);
  }
  // The obstacle is offered as a candidate only while no episode runs; once one has started,
  // nullptr is passed and the slot's own record of the obstacle drives the call.
  float Step(float ahead) { return Handle(Slot(0).passState == 0 ? obstacle : nullptr, ahead); }
  // The obstacle has stood `ms`.
  void Stand(uint32_t ms) { StandFor(ms); }
  // Starts a wait with the car `gap` behind, then runs the first decision.
  void StartWait(float gap, float side = 0.0f) {
    Scene(gap, side);
    // Three seconds standing is the least that counts as parked, so this one Handle call can both
    // start the wait and, at a gap within 8 m, pick the side.
    Stand(3000);
    Handle(obstacle, gap, side);
  }
};

TEST(ParkedPassRules, GivingUpAWait) {
  // The third argument is whether the car is in view, the fourth the squared distance to the
  // player: 625.1 is just beyond 25² = 625.
  EXPECT_TRUE(city::CanGiveUpWait(30000, 30000, false, 625.1f));
  EXPECT_FALSE(city::CanGiveUpWait(29999, 30000, false, 1e6f));
  EXPECT_FALSE(city::CanGiveUpWait(30000, 30000, false, 625.0f)) << "25 m is not beyond 25 m";
  EXPECT_FALSE(city::CanGiveUpWait(30000, 30000, true, 1e6f)) << "never in view";
  EXPECT_FALSE(city::CanGiveUpWait(30000, 30000, false, kNaN));
  EXPECT_FALSE(city::CanGiveUpWait(30000, 30000, false, kInf));
}

TEST_F(ParkedPass, TheWaitStartsAfterThreeSecondsStandingWithin25MetresOfGap) {
  Scene(20.0f);
  Stand(2900);
  // Stand(2900) plus the 100 ms below makes the 3000 ms needed.
  EXPECT_EQ(Step(20.0f), kInf) << "2.9 s is not parked yet";
  EXPECT_EQ(Slot(0).passState, 0);
  AdvanceGame(100);
  Track();
  const float cap = Step(20.0f);
  EXPECT_EQ(Slot(0).passState, 1);
  EXPECT_EQ(City().counters.obstacleWaits, 1u);
  EXPECT_EQ(Slot(0).obstacle, obstacle);
  EXPECT_NEAR(cap, std::sqrt(8.0f * 12.0f), 1e-4f) << "the follow cap on a standing leader 15 m away";
  // The logged gap is 5 m less than the 20 m between centres; the same 5 m turns a centre distance
  // of 30 m into the 25 m limit tested below.
  EXPECT_EQ(LogCount("City car waits behind a parked vehicle slot=0 model=130 obstacle=131 gap=15.000000 "
                     "lateral=0.000000"),
            1u);

  // Closing up: standing with its centre 8 m behind the obstacle's.
  Move(car, 0.0f, 12.0f);
  AdvanceGame(400);
  Track();
  // 8 m between centres leaves a 3 m gap, and the cap drops to zero.
  EXPECT_EQ(Step(8.0f), 0.0f);
}

TEST_F(ParkedPass, GapOf25MetresStartsAndMoreDoesNot) {
  struct Case {
    float ahead;
    bool starts;
  };
  // Each case ends the episode, clears slot 0 and frees both cars, so the next Scene starts from
  // nothing.
  for (const Case c : {Case{30.0f, true}, Case{30.1f, false}}) {
    Scene(c.ahead);
    Stand(3000);
    Step(c.ahead);
    EXPECT_EQ(Slot(0).passState != 0, c.starts) << c.ahead;
    city::EndPassEpisode(0, Slot(0), car, "test");
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(obstacle);
  }
}

TEST_F(ParkedPass, NoWaitBehindADrivenOrOccupiedVehicleOrACab) {
  Scene(15.0f);
  Stand(3000);
  // A passenger makes the vehicle occupied; the next case lists it as a tracked cab instead.
  obstacle->passengerCount = 1;
  EXPECT_EQ(Step(15.0f), kInf);
  obstacle->passengerCount = 0;
  City().cabTrack.count = 1;
  City().cabTrack.cabs[0].vehicle = obstacle;
  EXPECT_EQ(Step(15.0f), kInf);
  EXPECT_EQ(Slot(0).passState, 0);
  EXPECT_EQ(City().counters.obstacleWaits, 0u);
}

TEST_F(ParkedPass, TheSideOfThePass) {
  struct Case {
    const char* name;
    float obstacleSide;  // the obstacle's lateral from the car's line
    bool blockRight, blockLeft;
    float choice;  // 0: no pass
  };
  // Choices are offsets from the car's line: 2.6 m to either side of the obstacle. Obstacle at
  // 2.0: right is 4.6 and left −0.6, and only the left is taken. Obstacle at −1.0: right at 1.6 is
  // the nearer.
  const Case cases[] = {
      {"both clear: the right on a tie", 0.0f, false, false, 2.6f},
      {"right blocked", 0.0f, true, false, -2.6f},
      {"left blocked", 0.0f, false, true, 2.6f},
      {"both blocked", 0.0f, true, true, 0.0f},
      {"obstacle far right: only the left", 2.0f, false, false, 2.0f - 2.6f},
      {"obstacle left: the nearer right", -1.0f, false, false, -1.0f + 2.6f},
  };
  for (const Case& c : cases) {
    solids.clear();
    // A strip 2.8 to 3.2 m beyond the obstacle's side over 20 to 60 m north, which the sphere
    // tests along the 2.6 m pass line reach with their radius.
    if (c.blockRight) solids.push_back(Area(c.obstacleSide + 2.8f, 20.0f, c.obstacleSide + 3.2f, 60.0f));
    if (c.blockLeft) solids.push_back(Area(c.obstacleSide - 3.2f, 20.0f, c.obstacleSide - 2.8f, 60.0f));
    StartWait(12.0f, c.obstacleSide);
    const city::CitySlot& slot = Slot(0);
    if (c.choice == 0.0f) {
      EXPECT_EQ(slot.passState, 1) << c.name;
      EXPECT_EQ(car->drivingStyle, 0) << c.name;
    } else {
      EXPECT_EQ(slot.passState, 2) << c.name;
      EXPECT_NEAR(slot.passOffset, c.choice, 1e-5f) << c.name;
      EXPECT_NEAR(slot.targetOffset, c.choice, 1e-5f) << c.name;
      // Style 3 is in force during a pass; the car's own style 0 is saved and given back by
      // EndPassEpisode.
      EXPECT_EQ(car->drivingStyle, 3) << c.name;
      EXPECT_EQ(slot.savedDrivingStyle, 0) << c.name;
    }
    city::EndPassEpisode(0, Slot(0), car, "test");
    EXPECT_EQ(car->drivingStyle, 0) << c.name;
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(obstacle);
  }
}

TEST_F(ParkedPass, NoDecisionFartherThan8MetresOfGapNorMoreOftenThanEvery400Ms) {
  // A centre distance of 13.1 m is a gap of 8.1 m; after the 0.2 m move below it is 12.9 m, a gap
  // of 7.9 m.
  StartWait(13.1f);
  EXPECT_EQ(Slot(0).passState, 1) << "8.1 m of gap: too far to decide";
  Move(car, 0.0f, 0.2f);
  AdvanceGame(399);
  Track();
  Step(12.9f);
  EXPECT_EQ(Slot(0).passState, 1) << "399 ms after the last check";
  AdvanceGame(1);
  Track();
  Step(12.9f);
  EXPECT_EQ(Slot(0).passState, 2);
}

TEST_F(ParkedPass, APedInTheZoneAbortsThePassOnlyWhileTheCarIsBehind) {
  StartWait(12.0f);
  ASSERT_EQ(Slot(0).passState, 2);
  // The car's centre is at 30 m north, so the ped stands 5 m ahead of it on the right pass line.
  CPed* ped = Walker(2.6f, 35.0f);  // 5 m ahead of the car on the pass line
  AdvanceGame(400);
  Track();
  Step(12.0f);
  EXPECT_EQ(Slot(0).passState, 1);
  EXPECT_EQ(City().counters.passAborts, 1u);
  EXPECT_EQ(Slot(0).targetOffset, 0.0f);
  EXPECT_EQ(car->drivingStyle, 0) << "the saved style is back";
  EXPECT_EQ(LogCount("City car pass aborted (zone taken) slot=0 model=130"), 1u);

  // The same ped once the car is alongside the obstacle: the pass goes on.
  ped->entity.placement.pos = Near(50.0f, 0.0f);
  AdvanceGame(400);
  Track();
  Step(12.0f);
  ASSERT_EQ(Slot(0).passState, 2);
  // At 39.5 m north the car's centre is 2.5 m behind the obstacle's centre at 42 m, level with its
  // rear with a half length of 2.5; here a ped on the pass line no longer aborts.
  Move(car, 0.0f, 9.5f);  // 2.5 m behind the obstacle's centre
  ped->entity.placement.pos = Near(2.6f, 44.5f);
  AdvanceGame(400);
  Track();
  Step(2.5f);
  EXPECT_EQ(Slot(0).passState, 2);
  EXPECT_EQ(City().counters.passAborts, 1u);
}

TEST_F(ParkedPass, PassedOnceBeyondTheObstacle) {
  StartWait(12.0f);
  ASSERT_EQ(Slot(0).passState, 2);
  // From 30 to 49.9 m north the car's centre is 7.9 m past the obstacle's at 42 m.
  Move(car, 0.0f, 19.9f);  // 7.9 m beyond: not yet
  Step(-7.9f);
  EXPECT_EQ(Slot(0).passState, 2);
  Move(car, 0.0f, 0.2f);
  EXPECT_EQ(Step(-8.1f), kInf);
  EXPECT_EQ(Slot(0).passState, 0);
  EXPECT_EQ(City().counters.obstaclePasses, 1u);
  EXPECT_EQ(LogCount("City car pass ended (passed) slot=0 model=130 offset=0.000000 waitedMs="), 1u);
  EXPECT_EQ(car->drivingStyle, 0);
  EXPECT_EQ(Slot(0).obstacle, nullptr);
  EXPECT_EQ(Slot(0).obstacleHandle, -1);
}

TEST_F(ParkedPass, ThePassSpeed) {
  StartWait(12.0f);
  ASSERT_EQ(Slot(0).passState, 2);
  EXPECT_EQ(Step(12.0f), std::min(8.0f, city::FollowSpeedCap(7.0f, 0.0f))) << "not out yet";
  // 85% of the 2.6 m pass offset, 2.21 m, counts as out beside the obstacle.
  Slot(0).yieldOffset = 0.85f * 2.6f;
  EXPECT_EQ(Step(12.0f), 8.0f) << "out beside the obstacle";
}

TEST_F(ParkedPass, HeldOnlyOffScreenWithThePlayerBeyond25Metres) {
  // Solids across both sides keep every side check failing, so the episode stays in the waiting
  // state.
  solids.push_back(Area(-10.0f, 25.0f, 10.0f, 60.0f));  // neither side can be passed
  StartWait(12.0f);
  ASSERT_EQ(Slot(0).passState, 1);
  world.city.SetOnScreen(car, false);
  world.player->entity.placement.pos = Near(0.0f, 10.0f);  // 20 m from the car
  AdvanceGame(30000);
  Track();
  Step(12.0f);
  EXPECT_FALSE(Slot(0).held);
  // Now 26 m from the car, beyond the 25 m that CanGiveUpWait needs, yet the car is still on
  // screen for the next check.
  world.player->entity.placement.pos = Near(0.0f, -6.0f);  // 26 m
  AdvanceGame(400);
  Track();
  world.city.SetOnScreen(car, true);
  Step(12.0f);
  EXPECT_FALSE(Slot(0).held) << "in view";
  world.city.SetOnScreen(car, false);
  AdvanceGame(400);
  Track();
  Step(12.0f);
  EXPECT_TRUE(Slot(0).held);
}

TEST_F(ParkedPass, EndsOfTheEpisode) {
  struct Case {
    const char* reason;
    void (*act)(ParkedPass&);
  };
  const Case cases[] = {
      {"physics", [](ParkedPass& t) { SetStatus(t.car, kEntityStatusPhysics); }},
      {"cab yield", [](ParkedPass& t) { t.Slot(0).yieldMode = 2; }},
      {"obstacle moves", [](ParkedPass& t) { t.obstacle->driver.set(t.world.player); }},
      {"obstacle moves", [](ParkedPass& t) { SetVelocity(t.obstacle, 0.0f, 1.0f); t.Track(); }},
      {"obstacle gone", [](ParkedPass& t) { t.world.city.FreeCar(t.obstacle); }},
      // The entry is reused by another vehicle at the very same address.
      {"obstacle gone",
       [](ParkedPass& t) {
         // Same address, different vehicle: even after it stands 3 s, the episode ends as gone, so
         // a matching address alone does not keep the obstacle.
         t.world.city.FreeCar(t.obstacle);
         ASSERT_EQ(t.Car(0.0f, 42.0f, 0.0f, 1.0f, kEntityStatusPhysics, 131), t.obstacle);
         t.Track();
         t.AdvanceGame(3000);
         t.Track();
       }},
  };
  for (const Case& c : cases) {
    StartWait(12.0f);
    ASSERT_EQ(Slot(0).passState, 2) << c.reason;
    c.act(*this);
    EXPECT_EQ(Step(12.0f), kInf) << c.reason;
    EXPECT_EQ(Slot(0).passState, 0) << c.reason;
    EXPECT_EQ(car->drivingStyle, 0) << c.reason;
    EXPECT_EQ(Slot(0).targetOffset, 0.0f) << c.reason;
    const std::string line = std::string("City car pass ended (") + c.reason + ") slot=0 model=130";
    EXPECT_GE(LogCount(line.c_str()), 1u) << c.reason;
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(obstacle);
  }
}

TEST_F(ParkedPass, EndingWithoutAnEpisodeDoesNothing) {
  Scene(12.0f);
  car->drivingStyle = 2;
  // passState is 0, so no episode runs and the saved style is not put back.
  Slot(0).savedDrivingStyle = 0;
  city::EndPassEpisode(0, Slot(0), car, "released");
  EXPECT_EQ(car->drivingStyle, 2);
  EXPECT_EQ(LogCount("City car pass ended"), 0u);
}

TEST_F(ParkedPass, TheSideCheck) {
  Scene(40.0f);
  EXPECT_TRUE(city::IsSideClear(car, 2.6f, 15.0f));
  // For a 15 m length the spheres fall at −2, 0.5, 3, 5.5, 8, 10.5 and 13 m.
  EXPECT_EQ(sphereTests, 7) << "-2 to 15 m in steps of 2.5";
  EXPECT_EQ(lineTests, 6) << "-1.3 to 13 m in steps of 2.6";
  sphereTests = lineTests = 0;
  EXPECT_TRUE(city::IsSideClear(car, 2.8f, 7.0f));
  EXPECT_EQ(sphereTests, 5) << "-2 to 7 m in steps of 2.25";
  EXPECT_EQ(lineTests, 3) << "-1.3 to 4 m in steps of 2.65";

  struct Case {
    const char* name;
    float groundDrop;
    float height;
    bool hole;
    bool clear;
  };
  const Case cases[] = {
      {"a kerb of 0.29 m", 0.29f, 0.75f, false, true},
      {"a step of 0.31 m", 0.31f, 0.75f, false, false},
      {"ground 0.31 m above", -0.31f, 0.75f, false, false},
      {"no ground", 0.0f, 0.75f, true, false},
      {"riding 3 m high", 0.0f, 3.0f, false, true},
      {"riding higher", 0.0f, 3.01f, false, false},
      {"no height", 0.0f, 0.0f, false, false},
      {"height not a number", 0.0f, kNaN, false, false},
  };
  for (const Case& c : cases) {
    heightAboveRoad = c.height;
    // With a NaN height the base uses 0.75, so the ground stays level with the car's usual road
    // and only the height decides.
    const float base = car->entity.placement.pos.z - (std::isfinite(c.height) ? c.height : 0.75f);
    groundZ = base - c.groundDrop;
    holes.clear();
    // A hole 2 to 6 m east, 30 to 36 m north, under the first metres of the right pass line.
    if (c.hole) holes.push_back(Area(2.0f, 30.0f, 6.0f, 36.0f));
    EXPECT_EQ(city::IsSideClear(car, 2.6f, 15.0f), c.clear) << c.name;
  }
  heightAboveRoad = 0.75f;
  groundZ = car->entity.placement.pos.z - 0.75f;
  holes.clear();
  // A wall 3.0 to 3.5 m west at 40 to 41 m north, reached by the left check and not by the right.
  solids.push_back(Area(-3.5f, 40.0f, -3.0f, 41.0f));
  EXPECT_FALSE(city::IsSideClear(car, -2.6f, 15.0f)) << "a wall on the left";
  EXPECT_TRUE(city::IsSideClear(car, 2.6f, 15.0f));
  car->entity.vtable = 0;
  solids.clear();
  EXPECT_FALSE(city::IsSideClear(car, 2.6f, 15.0f)) << "no height above the road without a vtable";
}

TEST_F(ParkedPass, TheZoneOfThePass) {
  Scene(12.0f);
  // A vehicle beside the pass line counts with its half width and 2.1 m
  // more; a moving one where it will be within 4 s.
  CVehicle* other = Car(0.0f, 40.0f);
  float hw = 0.0f, hl = 0.0f;
  city::VehicleHalfExtents(other, hw, hl);
  // The zone reaches to the pass line plus the vehicle's half width plus 2.1 m; 0.05 m inside
  // counts, the 0.1 m move below puts it 0.05 m outside.
  Move(other, 2.6f + hw + 2.1f - 0.05f, 0.0f);
  EXPECT_TRUE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle));
  Move(other, 0.1f, 0.0f);
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle));
  Move(other, 20.0f, 0.0f);
  // Moving 6 m/s west it covers 24 m in 4 s, more than the 20 m it was moved out.
  SetVelocity(other, -6.0f, 0.0f);
  EXPECT_TRUE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle)) << "it crosses the zone within 4 s";
  world.city.FreeCar(other);
  // The obstacle lies inside the zone, since 2.6 − 1.0 − 2.1 = −0.5 and its centre line is at 0,
  // yet it is skipped.
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle)) << "the obstacle itself never counts";

  // 1.8 m right of the pass line, and 20 m ahead of the car's centre at 30 m north.
  CPed* ped = Walker(2.6f + 1.8f, 30.0f + 20.0f);
  EXPECT_TRUE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle));
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 19.9f, obstacle)) << "beyond the zone's length";
  ped->inVehicle = 1;
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle)) << "a ped in a vehicle";
  ped->inVehicle = 0;
  ped->entity.placement.pos = Near(2.6f, 30.0f - 6.1f);
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle)) << "more than 6 m behind";
  ped->entity.placement.pos = Near(2.6f, 30.0f - 5.9f);
  EXPECT_TRUE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle));
  ped->entity.placement.pos.z += 4.1f;
  EXPECT_FALSE(city::IsPassZoneTaken(car, 2.6f, 20.0f, obstacle)) << "on another level";
}

}  // namespace
