// The city tick over its game world: the gates and the paused game, the
// upkeep of slots and walkers with the traffic on and off, held and worn
// cars, the reach rules, the settling after a player jump, the spawn step
// with stand-in spawners, the timing of slow ticks and the car lookup of
// the club's damage hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "city/city_actors.h"
#include "city/city_traffic.h"
#include "city/state.h"
#include "club/club_control.h"
#include "club/club_local_transform.h"
#include "club/state.h"
#include "profiles/verified_build.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// A quiet NaN, fed in as a player speed to show it is treated as a slow player.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

using CityTick = CityFixture;

// Each gate is tried alone: first the retail check is off, then the club crowd is off while the
// check is on. Neither frame moves the pulses or the heartbeat, so the gates stop the tick before
// anything else.
TEST_F(CityTick, GatesAndPauseLeaveOnlyTheHeartbeat) {
  // Off 1.0 EN or without the club nothing moves at all.
  profiles::Verified().IsRetailExecutable = false;
  Frame();
  club::Club().LocalCrowd = 0;
  profiles::Verified().IsRetailExecutable = true;
  Frame();
  EXPECT_EQ(City().tick.processPulses, 0u);
  EXPECT_EQ(City().tick.heartbeat, 0u);

  // Paused: the heartbeat and the pulses move, nothing else.
  club::Club().LocalCrowd = 1;
  // Three paused frames 300 ms apart leave the heartbeat at the third frame's time, 600 ms after
  // the first. Upkeep, the actor table and the status file stay untouched.
  SetPaused(true);
  const uint64_t at = now;
  Frames(3, 300);
  EXPECT_EQ(City().tick.processPulses, 3u);
  EXPECT_EQ(City().tick.heartbeat, at + 600);
  EXPECT_EQ(City().tick.nextUpkeep, 0u);
  EXPECT_TRUE(City().CityActors.empty());
  EXPECT_TRUE(StatusText().empty());

  SetPaused(false);
  Frame();
  // 37 entries fill the table: the walker entries first, then one driver entry per car slot from
  // kCityWalkerCount on.
  EXPECT_EQ(City().CityActors.size(), 37u) << "the first upkeep with a player fills the table";
  // The next upkeep is due 200 ms after the frame that ran it, and that frame came 50 ms before
  // now.
  EXPECT_EQ(City().tick.nextUpkeep, now - 50 + 200);
  EXPECT_FALSE(StatusText().empty());
}

TEST_F(CityTick, UpkeepRunsEvery200MsAndNeedsPlayerAndPools) {
  // Neither the finder nor any ped in the pool yields a player. The upkeep still schedules its
  // next try.
  world.findPlayerAnswersNull = true;
  world.player->pedType = 4;  // no ped of the pool counts as the player either
  Frame();
  EXPECT_TRUE(City().CityActors.empty());
  EXPECT_EQ(City().tick.nextUpkeep, now - 50 + 200) << "the next try comes 200 ms later";

  world.findPlayerAnswersNull = false;
  world.player->pedType = 0;
  // With the vehicle pool gone, four frames build no table and write no file.
  world.city.RemovePool();
  Frames(4);
  EXPECT_TRUE(City().CityActors.empty()) << "no vehicle pool, no upkeep";
  EXPECT_TRUE(StatusText().empty());
}

// With the traffic off, or the player inside the club, everything the
// player does not hold goes off the street at the next upkeep, on screen or
// not, and the file keeps coming every second.
TEST_F(CityTick, TrafficOffTakesEverythingBeyond12Metres) {
  // Both cases must give the same removals, whether the traffic is switched off or the player
  // stands inside the club.
  struct Case {
    const char* name;
    bool switchOff;
    bool inClub;
  };
  for (const Case& c : {Case{"switched off", true, false}, Case{"player in the club", false, true}}) {
    SCOPED_TRACE(c.name);
    City().ExperimentalLocalTraffic = c.switchOff ? 0 : 1;
    if (c.inClub) {
      const club::Vec2 floor = club::ClubLocalToWorld(13.5f, 0.0f);
      world.player->entity.placement.pos = {floor.x, floor.y, 9.94f};
    } else {
      world.player->entity.placement.pos = sim::kCityStreetPoint;
    }
    // Each case starts with empty slots and no retired cars. nextStatus is set to 0 so that this
    // upkeep writes the file.
    for (int i = 0; i < city::kCitySlotCount; ++i) City().CitySlots[static_cast<size_t>(i)] = city::CitySlot{};
    City().RetiredCars.clear();
    City().tick.nextStatus = 0;
    CVehicle* far = PlaceCar(0, Near(13.0f));
    CVehicle* near = PlaceCar(1, Near(11.9f));
    CVehicle* exact = PlaceCar(2, Near(12.0f));
    world.city.SetOnScreen(exact, true);
    CVehicle* carried = PlaceCar(3, Near(30.0f));
    carried->passengerCount = 1;
    CVehicle* foreign = PlaceCar(4, Near(30.0f), false);
    foreign->driver.set(world.AddPed(9));
    // The walker stands only 5 m away and is still removed, so the 12 m rule spares cars only.
    CPed* walker = PlaceActor(0, Near(5.0f));
    Upkeep();
    EXPECT_TRUE(Slot(0).parked);
    // The parked slot's car leaves the world, and its driver entry, at kCityWalkerCount plus slot
    // 0, is removed with it.
    EXPECT_FALSE(world.city.InWorld(far));
    EXPECT_TRUE(Actor(city::kCityWalkerCount).removed) << "the driver goes with its car";
    EXPECT_FALSE(Slot(1).parked) << "11.9 m is never removed";
    EXPECT_TRUE(world.city.InWorld(near));
    EXPECT_TRUE(Slot(2).parked) << "exactly 12 m is subject to the reach test";
    EXPECT_FALSE(Slot(3).parked) << "a car with passengers stays";
    EXPECT_FALSE(Slot(4).parked) << "a car someone else drives stays";
    EXPECT_TRUE(Actor(0).removed);
    EXPECT_FALSE(world.InWorld(walker));
    const std::string status = StatusText();
    EXPECT_NE(status.find(c.switchOff ? "\"enabled\":false" : "\"enabled\":true"), std::string::npos);
    EXPECT_NE(status.find(c.inClub ? "\"outdoors\":false" : "\"outdoors\":true"), std::string::npos);
    // Three cars stay on the street: slot 1 within 12 m, slot 3 carrying a passenger, and slot 4
    // driven by someone else.
    EXPECT_NE(status.find("\"walkers\":0,\"cars\":3,"), std::string::npos) << status;
    // A second later the file is rewritten with counts that no longer grow.
    std::remove((world.folder() + "QuorlatineCity.json").c_str());
    Frames(5, 200);
    EXPECT_NE(StatusText().find("\"walkers\":0,\"cars\":3,"), std::string::npos);
    // Slots 0 to 4, their driver entries and walker 0 are emptied so that the next case starts
    // from an empty table.
    for (int i = 0; i < 5; ++i) {
      Slot(i) = city::CitySlot{};
      Actor(city::kCityWalkerCount + i) = club::ActorRecord{};
    }
    Actor(0) = club::ActorRecord{};
  }
}

// With the traffic running, a car 150 m away is kept even though it is nearer than reach says
// nothing of the screen. At 300 m, only what stays on screen is kept, and walkers 200 m away
// follow the same screen rule.
TEST_F(CityTick, ActiveTrafficKeepsWhatIsOnScreenOrInReach) {
  CVehicle* inReach = PlaceCar(0, Near(150.0f));
  CVehicle* seen = PlaceCar(1, Near(300.0f));
  CVehicle* gone = PlaceCar(2, Near(300.0f));
  world.city.SetOnScreen(gone, false);
  CPed* walkerSeen = PlaceActor(0, Near(0.0f, 200.0f));
  CPed* walkerGone = PlaceActor(1, Near(0.0f, 200.0f));
  world.SetOnScreen(walkerGone, false);
  Upkeep();
  EXPECT_FALSE(Slot(0).parked);
  EXPECT_FALSE(Slot(1).parked);
  EXPECT_TRUE(Slot(2).parked);
  EXPECT_TRUE(world.city.InWorld(inReach));
  EXPECT_TRUE(world.city.InWorld(seen));
  EXPECT_FALSE(Actor(0).removed);
  EXPECT_TRUE(Actor(1).removed);
  EXPECT_TRUE(world.InWorld(walkerSeen));
  EXPECT_FALSE(world.InWorld(walkerGone));
  // Everything removed here was off screen, so the count of on-screen removals stays 0.
  EXPECT_EQ(City().counters.removedOnScreen, 0u);
}

// Club control's traffic action reaches the city once it has handed its
// switch over, and leaves the INI alone.
TEST(CityTrafficSwitch, ClubControlTurnsTheTrafficOnAndOff) {
  // Once RegisterCityActors has run, action 13 with a value of 1 or 0 sets the city's traffic
  // switch directly.
  city::RegisterCityActors();
  club::ApplyClubControlAction({13, 1}, 1000);
  EXPECT_EQ(city::City().ExperimentalLocalTraffic, 1);
  club::ApplyClubControlAction({13, 0}, 2000);
  EXPECT_EQ(city::City().ExperimentalLocalTraffic, 0);
}

// The reach for cars and for walkers, by player speed and by whether the object lies behind the
// player. Standing, moving slower than 5 m/s behind, or a NaN speed all give 190 and 140. At 5
// m/s, things behind get 80 and 60. Ahead, car reach matches 190 plus 4.5 m for each m/s above 10
// (18 gives 226, 20 gives 235), while 30 m/s gives 240 rather than 280.
TEST(CityReach, ByPlayerSpeedAndSide) {
  struct Case {
    float speed;
    bool behind;
    float car;
    float actor;
  };
  const Case cases[] = {
      {0.0f, false, 190.0f, 140.0f},  {4.9f, true, 190.0f, 140.0f},   {kNaN, true, 190.0f, 140.0f},
      {10.0f, false, 190.0f, 160.0f}, {30.0f, false, 240.0f, 160.0f}, {5.0f, true, 80.0f, 60.0f},
      {20.0f, false, 235.0f, 160.0f}, {18.0f, false, 226.0f, 160.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(city::CityCarReach(c.speed, c.behind), c.car) << c.speed << " behind=" << c.behind;
    EXPECT_EQ(city::CityActorReach(c.speed, c.behind), c.actor) << c.speed << " behind=" << c.behind;
  }
}

// At 30 m/s, reach is 240 m ahead and 80 m behind. All four cars are off screen, so reach alone
// decides: 235 and -79 stay, 245 and -81 are parked.
TEST_F(CityTick, ReachFollowsThePlayersMotion) {
  SetPlayerSpeed(30.0f);  // along +y
  for (CVehicle* car : {PlaceCar(0, Near(0.0f, 235.0f)), PlaceCar(1, Near(0.0f, 245.0f)),
                        PlaceCar(2, Near(0.0f, -79.0f)), PlaceCar(3, Near(0.0f, -81.0f))})
    world.city.SetOnScreen(car, false);
  Upkeep();
  EXPECT_FALSE(Slot(0).parked) << "240 m ahead at 30 m/s";
  EXPECT_TRUE(Slot(1).parked);
  EXPECT_FALSE(Slot(2).parked) << "80 m behind";
  EXPECT_TRUE(Slot(3).parked);
}

// A held car waits off the street; the upkeep gives it up unless it is in
// plain sight while the traffic runs.
TEST_F(CityTick, HeldCarDeferredOnScreenOrNearElseGivenUp) {
  // Each case holds a car for 700 ms. While the traffic runs, a car on screen or within 25 m has
  // its hold cleared and holdStart set to 0, and the deferral is counted. A car at 25.5 m, or any
  // car with the traffic off, is given up and parked.
  struct Case {
    const char* name;
    bool active;
    bool onScreen;
    float distance;
    bool givenUp;
  };
  const Case cases[] = {
      {"on screen", true, true, 100.0f, false},
      {"within 25 m", true, false, 25.0f, false},
      {"beyond 25 m", true, false, 25.5f, true},
      {"traffic off", false, true, 5.0f, true},
  };
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    City().ExperimentalLocalTraffic = c.active ? 1 : 0;
    CVehicle* car = PlaceCar(slot, Near(c.distance));
    world.city.SetOnScreen(car, c.onScreen);
    Slot(slot).held = true;
    Slot(slot).holdStart = world.city.TimerMs() - 700;
    const uint32_t deferred = City().counters.giveupDeferredOnScreen;
    Upkeep();
    EXPECT_EQ(Slot(slot).parked, c.givenUp);
    EXPECT_EQ(Slot(slot).held, c.givenUp) << "a deferred hold is cleared";
    EXPECT_EQ(City().counters.giveupDeferredOnScreen, deferred + (c.givenUp ? 0u : 1u));
    if (!c.givenUp) {
      EXPECT_EQ(Slot(slot).holdStart, 0u);
    }
    ++slot;
  }
  // Two cases gave up a car: the one beyond 25 m and the one with the traffic off.
  EXPECT_EQ(City().counters.queueGiveups, 2u);
  const std::vector<std::string> log = world.Log();
  // A prefix match, so "heldMs=7" covers the 700 ms held. Only slot 2, given up while the traffic
  // was active, logs with this text and these fields.
  EXPECT_EQ(CountPrefix(log, "City traffic gave up waiting (parked off the street) slot=2 model=130 pass=0 heldMs=7"),
            1u);
}

// In each round a held car 100 m away and off screen is given up, and then slot 0 and its driver
// entry are emptied for the next round.
TEST_F(CityTick, GiveUpLinesStopAfter20) {
  for (int round = 0; round < 25; ++round) {
    CVehicle* car = PlaceCar(0, Near(100.0f));
    world.city.SetOnScreen(car, false);
    Slot(0).held = true;
    Upkeep();
    ASSERT_TRUE(Slot(0).parked);
    Slot(0) = city::CitySlot{};
    Actor(city::kCityWalkerCount) = club::ActorRecord{};
  }
  EXPECT_EQ(City().counters.queueGiveups, 25u);
  // The counter reaches all 25 give-ups, but only the first 20 are logged.
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic gave up waiting"), 20u);
}

// Health-dependent removals: worn cars are parked for a repair on reuse,
// damaged and released ones retired; without the probes' yes neither
// happens.
TEST_F(CityTick, WornDamagedReleasedAndWreckedCars) {
  // 899 is worn and 900 is healthy. A worn car is parked for repair only with the car-fix probe at
  // yes and beyond 25 m. Health 249 with a known layout, a released slot, or a wrecked status all
  // lead to retirement once out of reach. With the layout unknown, a 249 car is simply parked for
  // being out of reach.
  struct Case {
    const char* name;
    bool healthLayout;
    bool carFix;
    float health;
    float distance;
    bool released;
    bool wrecked;
    bool parked;
    bool retired;
  };
  const Case cases[] = {
      {"worn, off screen and far", true, true, 899.0f, 30.0f, false, false, true, false},
      {"worn but repair unknown", true, false, 899.0f, 30.0f, false, false, false, false},
      {"worn within 25 m", true, true, 899.0f, 20.0f, false, false, false, false},
      {"healthy", true, true, 900.0f, 30.0f, false, false, false, false},
      {"damaged out of reach", true, false, 249.0f, 300.0f, false, false, false, true},
      {"damaged, layout unknown", false, false, 249.0f, 300.0f, false, false, true, false},
      {"released out of reach", false, false, 1000.0f, 300.0f, true, false, false, true},
      {"wrecked out of reach", false, false, 1000.0f, 300.0f, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    City().probes.vehicleHealthLayout = c.healthLayout ? city::kProbeYes : city::kProbeNo;
    City().probes.carFix = c.carFix ? city::kProbeYes : city::kProbeNo;
    CVehicle* car = PlaceCar(0, Near(c.distance));
    world.city.SetOnScreen(car, false);
    car->health = c.health;
    Slot(0).released = c.released;
    // The status goes in the bits from 3 up and the type in the low bits, in the same layout
    // SetStatus in the supervision fixture uses.
    if (c.wrecked) car->entity.typeAndStatus = static_cast<uint8_t>(kEntityStatusWrecked << 3 | 2);
    const size_t retired = City().RetiredCars.size();
    Upkeep();
    // A retired slot loses its car, so parked is only checked while a car is still in the slot.
    EXPECT_EQ(Slot(0).car != nullptr && Slot(0).parked, c.parked);
    EXPECT_EQ(City().RetiredCars.size(), retired + (c.retired ? 1u : 0u));
    if (c.retired) {
      EXPECT_EQ(Slot(0).car, nullptr);
    }
    Slot(0) = city::CitySlot{};
    Actor(city::kCityWalkerCount) = club::ActorRecord{};
  }
  // Only the first case recycles a worn car.
  EXPECT_EQ(City().counters.wornRecycles, 1u);
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log,
                        "City traffic worn car taken off the street (repaired on reuse) slot=0 model=130 "
                        "health=899.000000 status=2"),
            1u);
  // The car pass runs first in every frame and releases a damaged or
  // wrecked car to the game; the upkeep then retires it as released.
  EXPECT_EQ(CountPrefix(log, "City traffic retired (parked, never reused) why=released car out of reach reason=damaged"),
            2u);
  // The directly released case keeps its default reason "kept". The damaged and wrecked cases
  // account for the two lines with reason "damaged".
  EXPECT_EQ(CountPrefix(log, "City traffic retired (parked, never reused) why=released car out of reach reason=kept"),
            1u);
}

// Both the car and the walker's ped are freed in their pools before the upkeep runs.
TEST_F(CityTick, DeletedCarEmptiesItsSlotAndForgetsDeadPeds) {
  CVehicle* car = PlaceCar(3, Near(40.0f));
  CPed* walker = PlaceActor(0, Near(3.0f));
  world.city.FreeCar(car);
  world.FreeSlot(walker);
  City().OrphanTimer[3] = 5;
  Upkeep();
  // A car that no longer resolves empties its slot, sets the handle to -1 and clears that slot's
  // orphan timer.
  EXPECT_EQ(Slot(3).car, nullptr);
  EXPECT_EQ(Slot(3).handle, -1);
  EXPECT_EQ(City().OrphanTimer[3], 0u);
  EXPECT_EQ(Actor(0).ped, nullptr);
  EXPECT_EQ(Actor(0).handle, -1);
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic slot dropped: car no longer in pool slot=3"), 1u);
}

// Health 0 at an upkeep sets killedAt. The walker, off screen from then on, stays until more than
// 20 s have passed since that time.
TEST_F(CityTick, DeadWalkerHiddenTwentySecondsAfterBeingSeenDead) {
  CPed* walker = PlaceActor(0, Near(10.0f));
  world.SetHealth(walker, 0.0f);
  Upkeep();
  const uint64_t seen = Actor(0).killedAt;
  EXPECT_NE(seen, 0u);
  world.SetOnScreen(walker, false);
  while (now - seen <= 20000) {
    EXPECT_FALSE(Actor(0).removed);
    Frames(1, 200);
  }
  Upkeep();
  EXPECT_TRUE(Actor(0).removed);
}

// A jump of more than 80 m pauses the spawn steps for 6 s and slows them to
// one every 1500 ms until 15 s have passed; a further jump restarts that.
TEST_F(CityTick, PlayerJumpSettlesTheSpawnSteps) {
  std::vector<uint64_t> steps;
  City().spawners.walker = [&](CPed*) { steps.push_back(now); };
  Upkeep();
  ASSERT_EQ(steps.size(), 1u);
  // A move of 80.5 m from the player's position, just over the 80 m that counts as a jump.
  world.player->entity.placement.pos = Near(80.5f);
  const uint64_t jump = now;
  Upkeep();
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic settling after player jump of 80.5"), 1u);
  steps.clear();
  while (now < jump + 20000) Frame(100);
  ASSERT_FALSE(steps.empty());
  // The first step after the jump falls at least 6 s after it and within one 200 ms upkeep of
  // that.
  EXPECT_GE(steps.front(), jump + 6000);
  EXPECT_LT(steps.front(), jump + 6000 + 200);
  // Until 15 s after the jump, consecutive steps come at least 1500 ms apart.
  for (size_t k = 1; k < steps.size() && steps[k] < jump + 15000; ++k) EXPECT_GE(steps[k] - steps[k - 1], 1500u) << k;
  // After the 15 s the slow player's 450 ms come back.
  EXPECT_LE(steps.back() - steps[steps.size() - 2], 600u);

  // A second jump within the settling time restarts the 15 s.
  world.player->entity.placement.pos = Near(-100.0f);
  Upkeep();
  const uint64_t second = now;
  Frames(10, 100);
  world.player->entity.placement.pos = Near(-100.0f);
  Upkeep();
  // settleUntil counts from the upkeep that saw the jump, 200 ms before now, and it ends later
  // than the previous restart's 15 s would have.
  EXPECT_EQ(City().tick.settleUntil, now - 200 + 15000);
  EXPECT_GT(City().tick.settleUntil, second + 15000);
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic settling after player jump of "), 3u);
}

// Conditions that repeat for as long as the player plays are logged 20
// times a run; the counters go on.
TEST_F(CityTick, RepeatedLinesStopAfterTwenty) {
  // Each round moves the player another 100 m and leaves slot 3 pointing at a freed car, so both
  // lines repeat in all 25 rounds.
  Upkeep();
  for (int k = 0; k < 25; ++k) {
    world.player->entity.placement.pos = Near(100.0f);
    CVehicle* car = PlaceCar(3, Near(40.0f), false);
    world.city.FreeCar(car);
    Upkeep();
  }
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log, "City traffic settling after player jump of "), 20u);
  EXPECT_EQ(CountPrefix(log, "City traffic slot dropped: car no longer in pool slot=3"), 20u);
}

// Settling gives 1500 ms whatever the speed. Otherwise a NaN speed or one below 5 m/s gives 450,
// speeds from 5 to below 15 give 250, and 15 or more gives 150.
TEST(CitySpawnInterval, BySpeedAndSettling) {
  EXPECT_EQ(city::CitySpawnInterval(30.0f, true), 1500u);
  EXPECT_EQ(city::CitySpawnInterval(kNaN, false), 450u);
  EXPECT_EQ(city::CitySpawnInterval(4.9f, false), 450u);
  EXPECT_EQ(city::CitySpawnInterval(5.0f, false), 250u);
  EXPECT_EQ(city::CitySpawnInterval(14.9f, false), 250u);
  EXPECT_EQ(city::CitySpawnInterval(15.0f, false), 150u);
}

// The spawn loop with stand-in spawners: cars on every second step, at most
// four attempts while each rolls back, a walker on every step without a new
// car.
TEST_F(CityTick, SpawnLoopTriesCarsEverySecondStepAndWalkersOtherwise) {
  struct Step {
    int carCalls = 0;
    int walkerCalls = 0;
  };
  enum class Car { RollsBack, Creates, NothingTried, FailsWithoutRollback };
  struct Case {
    const char* name;
    Car car;
    int attempts;  // on a car step
    bool walker;   // on a car step
  };
  const Case cases[] = {
      {"every attempt rolled back", Car::RollsBack, 4, true},
      {"a car made", Car::Creates, 1, false},
      {"nothing tried", Car::NothingTried, 1, true},
      {"failed without a rollback", Car::FailsWithoutRollback, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Step step;
    City().spawners.car = [&](CPed*, uint64_t) {
      ++step.carCalls;
      switch (c.car) {
        case Car::RollsBack: ++City().counters.rollbacks; return true;
        case Car::Creates: ++City().counters.carsCreated; return true;
        case Car::NothingTried: return false;
        case Car::FailsWithoutRollback: return true;
      }
      return false;
    };
    City().spawners.walker = [&](CPed*) { ++step.walkerCalls; };
    std::vector<Step> steps;
    for (int k = 0; k < 4; ++k) {
      step = Step{};
      // Setting nextSpawnStep to 0 makes each upkeep run a spawn step.
      City().tick.nextSpawnStep = 0;
      Upkeep();
      steps.push_back(step);
    }
    int carSteps = 0;
    for (const Step& s : steps) {
      if (s.carCalls == 0) {
        EXPECT_EQ(s.walkerCalls, 1) << "a step without a car try spawns a walker";
        continue;
      }
      ++carSteps;
      EXPECT_EQ(s.carCalls, c.attempts);
      EXPECT_EQ(s.walkerCalls, c.walker ? 1 : 0);
    }
    // Of four steps, two are car steps.
    EXPECT_EQ(carSteps, 2) << "cars on every second step";
  }
}

// With a car target of 0 and a walker target of 1 already met by the placed walker, no spawner is
// called. lastUpdate set to now keeps the targets from being recomputed during the loop.
TEST_F(CityTick, SpawnStepRespectsTargets) {
  int cars = 0, walkers = 0;
  City().spawners.car = [&](CPed*, uint64_t) { return ++cars, false; };
  City().spawners.walker = [&](CPed*) { ++walkers; };
  City().density.carTarget = 0;
  City().density.walkerTarget = 1;
  City().density.lastUpdate = now;  // the next density update is 2 s away
  PlaceActor(0, Near(3.0f));
  for (int k = 0; k < 4; ++k) {
    City().tick.nextSpawnStep = 0;
    Upkeep();
  }
  EXPECT_EQ(cars, 0);
  EXPECT_EQ(walkers, 0);
  // Inactive traffic runs no spawn step at all.
  City().density = city::CityDensity{};
  City().ExperimentalLocalTraffic = 0;
  City().tick.nextSpawnStep = 0;
  Upkeep();
  EXPECT_EQ(cars + walkers, 0);
}

// Without the ped layout every new driver and walker would read as dead: no
// spawner runs, and the reason is said once a spell.
TEST_F(CityTick, NothingSpawnsWhileThePedLayoutIsUnknown) {
  int cars = 0, walkers = 0;
  City().spawners.car = [&](CPed*, uint64_t) { return ++cars, false; };
  City().spawners.walker = [&](CPed*) { ++walkers; };
  const auto steps = [&](int n) {
    for (int k = 0; k < n; ++k) {
      City().tick.nextSpawnStep = 0;
      Upkeep();
    }
  };
  const char* line = "City traffic: ped layout not known (no ped health field); no new city cars or walkers";
  // These operands leave the ped layout unknown, as the logged line says, so neither spawner runs
  // and the line is logged once.
  world.SetOperands(0, 1316, 1316);
  steps(4);
  EXPECT_EQ(cars + walkers, 0);
  EXPECT_EQ(CountPrefix(world.Log(), line), 1u);

  // These operands make the layout known, and both spawners run again.
  world.SetOperands(852, 1316, 1316);
  steps(4);
  EXPECT_GT(cars, 0);
  EXPECT_GT(walkers, 0);

  // Losing the layout again starts a new spell: spawning stops and the line is logged a second
  // time.
  world.SetOperands(0, 1316, 1316);
  const int before = cars + walkers;
  steps(2);
  EXPECT_EQ(cars + walkers, before);
  EXPECT_EQ(CountPrefix(world.Log(), line), 2u) << "a new spell is said again";
}

TEST_F(CityTick, SlowTicksAreTimedLoggedAndCapped) {
  City().spawners.walker = [&](CPed*) { platform::host::AdvanceTickUs(4500); };
  for (int k = 0; k < 25; ++k) {
    City().tick.nextSpawnStep = 0;
    Upkeep();
  }
  EXPECT_EQ(City().timing.slowCount, 25u);
  EXPECT_EQ(City().timing.maxUs, 4500);
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(CountPrefix(log, "City update slow: 4500 us"), 20u);
  // The second count, with the bare prefix, shows that no other slow line was logged.
  EXPECT_EQ(CountPrefix(log, "City update slow: "), 20u);
}

// The club's damage hook asks which city car dealt a hit.
TEST_F(CityTick, FindCityActorForVehicle) {
  // Four cars: one in slot 2, one retired, one retired and then freed, and one the city never
  // tracked.
  CVehicle* slotCar = PlaceCar(2, Near(20.0f));
  CVehicle* retired = world.city.AddCar(145, Near(30.0f));
  CVehicle* deleted = world.city.AddCar(150, Near(30.0f));
  CVehicle* stranger = world.city.AddCar(160, Near(30.0f));
  City().RetiredCars.push_back({retired, world.city.HandleOf(retired)});
  City().RetiredCars.push_back({deleted, world.city.HandleOf(deleted)});
  world.city.FreeCar(deleted);

  // A slot's car maps to its driver entry, at kCityWalkerCount plus 2, whether or not the slot is
  // parked.
  EXPECT_EQ(city::FindCityActorForVehicle(&slotCar->entity), &Actor(city::kCityWalkerCount + 2));
  Slot(2).parked = true;
  EXPECT_EQ(city::FindCityActorForVehicle(&slotCar->entity), &Actor(city::kCityWalkerCount + 2))
      << "a parked slot's car counts too";
  club::ActorRecord* r = city::FindCityActorForVehicle(&retired->entity);
  // Every retired car maps to the one shared RetiredCarActor entry, which is filled with that
  // car's model.
  ASSERT_EQ(r, &City().RetiredCarActor);
  EXPECT_EQ(r->model, 145);
  // A retired car whose handle no longer resolves, a car the city never tracked, and null all map
  // to nothing.
  EXPECT_EQ(city::FindCityActorForVehicle(&deleted->entity), nullptr);
  EXPECT_EQ(city::FindCityActorForVehicle(&stranger->entity), nullptr);
  EXPECT_EQ(city::FindCityActorForVehicle(nullptr), nullptr);
  // With the table cut to 27 entries, slot 2's driver entry at index 27 no longer exists.
  City().CityActors.resize(27);
  EXPECT_EQ(city::FindCityActorForVehicle(&slotCar->entity), nullptr) << "no driver entry for the slot";
  // Without the vehicle pool, even a retired car is not found.
  world.city.RemovePool();
  EXPECT_EQ(city::FindCityActorForVehicle(&retired->entity), nullptr);
}

// The retired list starts with the car that gets freed, so the purge must remove it and keep the
// other car.
TEST_F(CityTick, UpkeepPurgesRetiredCarsTheGameDeleted) {
  CVehicle* kept = world.city.AddCar(145, Near(30.0f));
  CVehicle* deleted = world.city.AddCar(150, Near(30.0f));
  City().RetiredCars.push_back({deleted, world.city.HandleOf(deleted)});
  City().RetiredCars.push_back({kept, world.city.HandleOf(kept)});
  world.city.FreeCar(deleted);
  Upkeep();
  ASSERT_EQ(City().RetiredCars.size(), 1u);
  EXPECT_EQ(City().RetiredCars[0].car, kept);
}

TEST_F(CityTick, CountDistinctActorModels) {
  // Walkers with models 20, 20 and 21 count as two models, while actor 3 with model 22 is removed
  // and not counted.
  PlaceActor(0, Near(3.0f), 20);
  PlaceActor(1, Near(3.0f), 20);
  PlaceActor(2, Near(3.0f), 21);
  PlaceActor(3, Near(3.0f), 22);
  Actor(3).removed = 1;
  // A driver entry with model 30 sits at kCityWalkerCount, the first index of the 25 to 37 range.
  PlaceActor(city::kCityWalkerCount, Near(3.0f), 30);
  EXPECT_EQ(city::CountDistinctActorModels(0, 25), 2);
  EXPECT_EQ(city::CountDistinctActorModels(25, 37), 1);
  EXPECT_EQ(city::CountDistinctActorModels(0, 37), 3);
  // An empty range counts 0.
  EXPECT_EQ(city::CountDistinctActorModels(5, 5), 0);
  // A range running past the table's 37 entries returns 0 here, since entries 30 to 36 are empty.
  EXPECT_EQ(city::CountDistinctActorModels(30, 99), 0);
}

}  // namespace
