// The per-frame car pass: the settle check and its link pairs, the release
// decision, the driver, the player's car, the burn-out explosion and the
// watch after a release.
#include "city/car_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "city/spawn_area.h"
#include "city/state.h"
#include "platform/host/host_platform.h"
#include "platform/memory.h"
#include "sim/synthetic_game.h"
#include "tests/support/doubles/city_update_game.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// A quiet NaN. The settle cases expect it to fail the check in either input, and the burn-out
// cases expect it to block an explosion when it is the health.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// This is the driver pedState that the release and driver decisions treat as driving. The cases
// switch to state 1 for "not driving".
constexpr int32_t kDriving = 50;

// Each test runs city::UpdateCityCars against the fixture's world. The CityUpdateGame double
// supplies equipment, wheel contact and burning, and it records blow-ups.
struct CarPass : CityFixture {
  sim::CityUpdateGame update{world.game()};

  void SetUp() override {
    CityFixture::SetUp();
    // With this flag false, the pass reads every car's health as 1000 (see the health-layout
    // test). Setting it here lets the other tests' health values count.
    City().CityDispatchInstalled = true;
    EnsureActors();
  }

  // A city car as the spawner leaves it: locked, on its wheels, its driver
  // seated and driving.
  CVehicle* CityCar(int i, float dx = 30.0f) {
    CVehicle* car = PlaceCar(i, Near(dx));
    // A doorLock of 3 counts as locked. Tests unlock a car by writing 0.
    car->doorLock = 3;
    update.Equip(car);
    // The driver for car slot i is the actor kCityWalkerCount + i. The actors after the walkers
    // pair one to one with the car slots.
    CPed* driver = Actor(city::kCityWalkerCount + i).ped;
    driver->pedState = kDriving;
    // byte160 is the created-by value. The stock-AI restore test expects this 3 to become 2.
    driver->byte160 = 3;
    return car;
  }
  CPed* Driver(int i) { return Actor(city::kCityWalkerCount + i).ped; }
  // Pass runs at the current clock. PassAfter moves the clock first, so the timing tests can step
  // through the 500 ms and 12 s windows.
  void Pass() { city::UpdateCityCars(world.player, now); }
  void PassAfter(uint32_t ms) {
    now += ms;
    Pass();
  }
};

// ---- the release decision

struct ReleaseCase {
  const char* what;
  city::ReleaseFacts facts;
  int32_t reason;
};

// These facts give kReleaseKept. Every case below changes one or two of them, so the reason it
// expects comes from that change alone.
city::ReleaseFacts Kept() {
  city::ReleaseFacts f;
  f.doorLocked = true;
  f.hasDriver = true;
  f.driverSeated = true;
  f.driverState = kDriving;
  return f;
}

template <class F>
city::ReleaseFacts KeptBut(F change) {
  city::ReleaseFacts f = Kept();
  change(f);
  return f;
}

// The cases fix the precedence. The player driving or riding releases at once. A locked door
// overrides the player entering, someone getting in, and a jacking. Damage wins over a dead
// driver. A passenger, an objective of 16 or 38, a state other than driving, or an empty seat each
// read as driver gone.
TEST(CityReleaseDecision, FirstReasonThatApplies) {
  const std::vector<ReleaseCase> cases = {
      {"seated and driving", Kept(), city::kReleaseKept},
      {"player drives", KeptBut([](auto& f) { f.playerDrives = true; }), city::kReleasePlayer},
      {"player rides", KeptBut([](auto& f) { f.playerRides = true; }), city::kReleasePlayer},
      {"player enters a locked car", KeptBut([](auto& f) { f.playerEnters = true; }), city::kReleaseKept},
      {"player enters an open car", KeptBut([](auto& f) { f.playerEnters = true, f.doorLocked = false; }),
       city::kReleasePlayer},
      {"someone gets into a locked car", KeptBut([](auto& f) { f.someoneGetsIn = true; }), city::kReleaseKept},
      {"someone gets into an open car", KeptBut([](auto& f) { f.someoneGetsIn = true, f.doorLocked = false; }),
       city::kReleasePlayer},
      {"jacked while locked", KeptBut([](auto& f) { f.jacked = true; }), city::kReleaseKept},
      {"jacked while open", KeptBut([](auto& f) { f.jacked = true, f.doorLocked = false; }), city::kReleasePlayer},
      {"damaged", KeptBut([](auto& f) { f.damaged = true; }), city::kReleaseDamaged},
      {"damaged beats a dead driver", KeptBut([](auto& f) { f.damaged = true, f.driverDead = true; }),
       city::kReleaseDamaged},
      {"no driver ped", KeptBut([](auto& f) { f.hasDriver = false, f.driverSeated = false; }),
       city::kReleaseDriverGone},
      {"dead driver", KeptBut([](auto& f) { f.driverDead = true; }), city::kReleaseDriverDead},
      {"leave-car objective 16", KeptBut([](auto& f) { f.driverObjective = 16; }), city::kReleaseDriverGone},
      {"leave-car objective 38", KeptBut([](auto& f) { f.driverObjective = 38; }), city::kReleaseDriverGone},
      {"another objective", KeptBut([](auto& f) { f.driverObjective = 17; }), city::kReleaseKept},
      {"a passenger aboard", KeptBut([](auto& f) { f.passengers = true; }), city::kReleaseDriverGone},
      {"not driving", KeptBut([](auto& f) { f.driverState = 1; }), city::kReleaseDriverGone},
      {"not in its seat", KeptBut([](auto& f) { f.driverSeated = false; }), city::kReleaseDriverGone},
  };
  // The case's text names the failing row.
  for (const ReleaseCase& c : cases) EXPECT_EQ(city::DecideRelease(c.facts), c.reason) << c.what;
}

// The decision as the pass gathers it from the game: the player about to
// get in releases only an open car; the line and the counter follow.
TEST_F(CarPass, PlayerEnteringReleasesOnlyAnOpenCar) {
  CVehicle* car = CityCar(2);
  world.player->word164 = 18;  // enter as driver
  // otherVehicle is the car the player is about to get into. While doorLock is 3, the pass keeps
  // the car.
  world.player->otherVehicle.set(car);
  Pass();
  EXPECT_FALSE(Slot(2).released);
  car->doorLock = 0;
  Pass();
  EXPECT_TRUE(Slot(2).released);
  EXPECT_EQ(Slot(2).releaseReason, city::kReleasePlayer);
  EXPECT_EQ(Slot(2).releaseTime, now);
  // The watch window ends 12000 ms after the release time.
  EXPECT_EQ(Slot(2).releaseWatchEnd, now + 12000);
  EXPECT_EQ(City().counters.releasesTotal, 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic released reason=player"), 1u);
  // Released once; the decision is not made again.
  Pass();
  EXPECT_EQ(City().counters.releasesTotal, 1u);
}

TEST_F(CarPass, SeatedDriverWithAPassengerIsDriverGone) {
  // The driver is seated and driving, yet one passenger alone turns the release into driver gone,
  // not kept.
  CVehicle* car = CityCar(0);
  CPed* rider = world.AddPed();
  car->passengers[0].set(rider);
  car->passengerCount = 1;
  Pass();
  EXPECT_EQ(Slot(0).releaseReason, city::kReleaseDriverGone);
}

// Without the vehicle layout confirmed a car reads as health 1000: a car
// at 100 stays; only a wrecked one counts as damaged.
TEST_F(CarPass, WithoutTheHealthLayoutOnlyWreckedIsDamaged) {
  City().CityDispatchInstalled = false;  // the layout probe cannot decide
  CVehicle* car = CityCar(1);
  car->health = 100.0f;
  Pass();
  EXPECT_FALSE(Slot(1).released);
  // The status sits above the low three type bits, so this is status 5 with type 2. The comment
  // above takes that as wrecked, which counts as damaged even without the health layout.
  car->entity.typeAndStatus = static_cast<uint8_t>(5 << 3 | 2);
  Pass();
  EXPECT_EQ(Slot(1).releaseReason, city::kReleaseDamaged);
}

TEST_F(CarPass, HealthBelow250IsDamagedWhereTheLayoutHolds) {
  CVehicle* car = CityCar(1);
  // 250 itself is not damaged and 249 is, so the threshold is strictly below 250.
  car->health = 250.0f;
  Pass();
  EXPECT_FALSE(Slot(1).released);
  car->health = 249.0f;
  Pass();
  EXPECT_EQ(Slot(1).releaseReason, city::kReleaseDamaged);
}

// ---- the settle check

struct SettleCase {
  float upZ, speedZ;
  int32_t wheels;
  bool fails;
};

// Rows by rule: a NaN in upZ or speedZ fails; |speedZ| above 0.15 fails in either direction; with
// 2 or more wheels down, upZ does not matter (0.2 and even -1.0 pass); with 1 or 0 wheels, upZ
// must reach 0.9.
TEST(CitySettle, FailsOnlyWhenUnsettled) {
  const std::vector<SettleCase> cases = {
      {1.0f, 0.0f, 4, false},  {kNaN, 0.0f, 4, true},   {1.0f, kNaN, 4, true},
      {1.0f, 0.15f, 4, false}, {1.0f, 0.16f, 4, true},  {1.0f, -0.16f, 4, true},
      {0.89f, 0.0f, 1, true},  {0.9f, 0.0f, 1, false}, {0.2f, 0.0f, 2, false},
      {0.89f, 0.0f, 0, true},  {-1.0f, 0.0f, 4, false},
  };
  for (const SettleCase& c : cases)
    EXPECT_EQ(city::FailsSettle(c.upZ, c.speedZ, c.wheels), c.fails)
        << "upZ=" << c.upZ << " speedZ=" << c.speedZ << " wheels=" << c.wheels;
}

// RecordBadLinkPair returns the pair's count after recording. Links -1 and 3500 fall outside the
// table, return 0 and store nothing, while 0 and 3499 are accepted. (12,13) and (13,12) are
// separate ordered pairs, so three entries remain.
TEST(CitySettle, LinkPairsAreCountedInOrderWithinTheGamesLinks) {
  EXPECT_EQ(city::RecordBadLinkPair(-1, 4), 0u);
  EXPECT_EQ(city::RecordBadLinkPair(4, 3500), 0u);
  EXPECT_TRUE(city::City().badLinkPairs.empty());
  EXPECT_EQ(city::RecordBadLinkPair(12, 13), 1u);
  EXPECT_EQ(city::RecordBadLinkPair(12, 13), 2u);
  EXPECT_EQ(city::RecordBadLinkPair(13, 12), 1u);
  EXPECT_EQ(city::RecordBadLinkPair(0, 3499), 1u);
  EXPECT_EQ(city::BadLinkPairCount(12, 13), 2u);
  EXPECT_EQ(city::BadLinkPairCount(13, 12), 1u);
  EXPECT_EQ(city::City().badLinkPairs.size(), 3u);
}

// A tilted car on one wheel 500 ms after its spawn is taken off the street
// for good, its links remembered.
TEST_F(CarPass, UnsettledCarIsRolledBackAndItsPairRemembered) {
  CVehicle* car = CityCar(4);
  Slot(4).spawnLinkA = 12;
  Slot(4).spawnLinkB = 13;
  // An upZ of 0.8 with one wheel down fails, since a single wheel needs 0.9.
  car->entity.placement.at = {0.0f, 0.6f, 0.8f};
  update.SetWheelsOnGround(car, 1);
  // At 499 ms after the spawn, the check has not yet run: the car is still in its slot and not
  // settled.
  PassAfter(499);
  EXPECT_EQ(Slot(4).car, car);
  EXPECT_FALSE(Slot(4).settled);
  // At 500 ms the check runs. The car leaves the slot, its link pair is counted once, and the car
  // moves to RetiredCars, to be parked and never reused.
  PassAfter(1);
  EXPECT_EQ(Slot(4).car, nullptr);
  EXPECT_EQ(City().counters.settleRollbacks, 1u);
  EXPECT_EQ(city::BadLinkPairCount(12, 13), 1u);
  ASSERT_EQ(City().RetiredCars.size(), 1u);
  EXPECT_EQ(City().RetiredCars[0].car, car);
  EXPECT_EQ(CountPrefix(world.Log(),
                        "City traffic spawn rolled back after settle: upZ=0.800000 rightZ=0.000000 wheels=1 "
                        "speedZ=0.000000 links=12>13 fails=1"),
            1u);
  EXPECT_EQ(CountPrefix(world.Log(), "City traffic retired (parked, never reused) why=failed settle check"), 1u);
}

// A spawn time ahead of the clock counts as long past; links outside the
// table leave no record and print fails=0.
TEST_F(CarPass, FutureSpawnTimeIsCheckedAtOnceAndOddLinksLeaveNoRecord) {
  CVehicle* car = CityCar(5);
  // The spawn time is 60 s ahead of the clock, yet the first pass checks the car and rolls it back
  // without waiting.
  Slot(5).spawnTime = now + 60000;
  Slot(5).spawnLinkA = -1;
  Slot(5).spawnLinkB = 3500;
  // A NaN vertical speed is enough to fail. The log prints it as "nan", and with both links out of
  // range it prints fails=0.
  car->moveSpeed.z = kNaN;
  Pass();
  EXPECT_EQ(Slot(5).car, nullptr);
  EXPECT_TRUE(City().badLinkPairs.empty());
  EXPECT_EQ(CountPrefix(world.Log(),
                        "City traffic spawn rolled back after settle: upZ=1.000000 rightZ=0.000000 wheels=4 "
                        "speedZ=nan links=-1>3500 fails=0"),
            1u);
}

TEST_F(CarPass, SettledCarIsCheckedOnceAndAReleasedOneNever) {
  CVehicle* car = CityCar(6);
  // By 600 ms the check has passed, and settled stays true from then on.
  PassAfter(600);
  EXPECT_TRUE(Slot(6).settled);
  car->entity.placement.at = {0.0f, 1.0f, 0.0f};  // on its side, later
  update.SetWheelsOnGround(car, 0);
  // Tipped on its side with no wheels down, the settled car is still not checked again and keeps
  // its slot.
  PassAfter(100);
  EXPECT_EQ(Slot(6).car, car);

  CVehicle* other = CityCar(7);
  other->entity.placement.at = {0.0f, 1.0f, 0.0f};
  update.SetWheelsOnGround(other, 0);
  // An open car with someone getting in is released on the first pass, before its 500 ms are up,
  // so the settle check never runs for it.
  other->doorLock = 0;
  other->pedsGettingIn = 1;
  Pass();  // released before its 500 ms
  PassAfter(600);
  EXPECT_EQ(Slot(7).car, other);
  EXPECT_FALSE(Slot(7).settled);
  EXPECT_EQ(City().counters.settleRollbacks, 0u);
}

// ---- after a release

// One watch line at release and then at most one a second, none from
// release + 12 s on.
TEST_F(CarPass, WatchLinesEachSecondForTwelveSeconds) {
  CVehicle* car = CityCar(3);
  // A jacked car with its door open is released on the first pass, which sets the release time to
  // the current now.
  car->flags1FB = kVehicleJackedFlag;
  car->doorLock = 0;
  const uint64_t released = now;
  std::vector<uint64_t> times;
  // 150 passes 100 ms apart cover 15 s. Watch lines show up at 0, 1000 and so on through 11000,
  // with nothing from 12000 on.
  for (int k = 0; k < 150; ++k) {
    const size_t before = CountPrefix(world.Log(), "City release watch");
    Pass();
    if (CountPrefix(world.Log(), "City release watch") != before) times.push_back(now - released);
    now += 100;
  }
  std::vector<uint64_t> expected;
  for (uint64_t t = 0; t < 12000; t += 1000) expected.push_back(t);
  EXPECT_EQ(times, expected);
}

// The player's car keeps none of the city's marks, however often they come
// back; eight lines at most.
TEST_F(CarPass, PlayerCarFixedEveryFrameLoggedEightTimes) {
  CVehicle* car = CityCar(8);
  CPed* driver = Driver(8);
  // Taking the city's driver out and seating the player makes this the player's car, so the
  // release reason is kReleasePlayer.
  driver->inVehicle = 0;
  world.city.SeatDriver(car, world.player);
  world.player->pedState = kDriving;
  car->flags1F9 = kVehicleHandbrakeFlag;
  car->brakePedal = 1.0f;
  // The marks are put back before every pass. Each pass clears them again: status 0 with type 2
  // kept, jacked and handbrake flags off, brake at 0.
  for (int k = 0; k < 12; ++k) {
    car->entity.typeAndStatus = static_cast<uint8_t>(3 << 3 | 2);
    car->flags1FB = kVehicleJackedFlag;
    car->flags1F9 = kVehicleHandbrakeFlag;
    PassAfter(50);
    EXPECT_EQ(EntityStatus(&car->entity), 0);
    EXPECT_EQ(EntityType(&car->entity), 2);
    EXPECT_EQ(car->flags1FB & kVehicleJackedFlag, 0);
    EXPECT_EQ(car->flags1F9 & kVehicleHandbrakeFlag, 0);
    EXPECT_EQ(car->brakePedal, 0.0f);
  }
  EXPECT_EQ(Slot(8).releaseReason, city::kReleasePlayer);
  // The fixes go on for all 12 passes, but playerFixes and the log lines stop at 8.
  EXPECT_EQ(Slot(8).playerFixes, 8);
  EXPECT_EQ(CountPrefix(world.Log(), "City player car state fixed oldStatus=3 oldJacked=1"), 8u);
}

// Stale getting-out flags go too, while the city's driver is not aboard.
TEST_F(CarPass, PlayerCarLosesStaleGettingOutFlags) {
  CVehicle* car = CityCar(8);
  Driver(8)->inVehicle = 0;
  world.city.SeatDriver(car, world.player);
  world.player->pedState = kDriving;
  // Status is already 0 and the car is not jacked, so only the getting-out flags trigger the fix,
  // and that still writes one line.
  car->entity.typeAndStatus = static_cast<uint8_t>(0 << 3 | 2);
  car->gettingOutFlags = 2;
  Pass();
  EXPECT_EQ(car->gettingOutFlags, 0);
  EXPECT_EQ(CountPrefix(world.Log(), "City player car state fixed oldStatus=0 oldJacked=0"), 1u);
}

// ---- the driver

TEST(CityDriver, GhostAfterSixSecondsOutOfEverySeat) {
  // since starts at 0. The first call that finds the driver out of every seat stamps the time
  // (1000) and returns false. Only a gap above 6000 ms reports a ghost: 7000 does not, 7001 does.
  // Getting back in a seat, or no longer claiming the car, resets since to 0.
  uint64_t since = 0;
  EXPECT_FALSE(city::UpdateGhostTimer(since, true, false, 1000));
  EXPECT_EQ(since, 1000u);
  EXPECT_FALSE(city::UpdateGhostTimer(since, true, false, 7000));
  EXPECT_TRUE(city::UpdateGhostTimer(since, true, false, 7001));
  EXPECT_FALSE(city::UpdateGhostTimer(since, true, true, 7002));  // back in a seat
  EXPECT_EQ(since, 0u);
  EXPECT_FALSE(city::UpdateGhostTimer(since, true, false, 8000));
  EXPECT_EQ(since, 8000u);
  EXPECT_FALSE(city::UpdateGhostTimer(since, false, false, 20000));  // no longer claims the car
  EXPECT_EQ(since, 0u);
}

struct DriverCase {
  const char* what;
  city::DriverFacts facts;
  bool ghost;
  city::DriverAction action;
};

TEST(CityDriver, ExtractedRestoredOrLeft) {
  using A = city::DriverAction;
  // The baseline is a seated city driver with created-by 3. Each case changes one or two fields
  // through but().
  const city::DriverFacts driving{true, true, false, kDriving, 0, 3};
  auto but = [&](auto change) {
    city::DriverFacts f = driving;
    change(f);
    return f;
  };
  const std::vector<DriverCase> cases = {
      {"driving", driving, false, A::None},
      {"ghost", driving, true, A::ExtractGhost},
      {"objective 16", but([](auto& f) { f.objective = 16; }), false, A::ExtractLeaving},
      {"objective 38", but([](auto& f) { f.objective = 38; }), false, A::ExtractLeaving},
      {"ghost wins over the objective", but([](auto& f) { f.objective = 16; }), true, A::ExtractGhost},
      {"wrecked car", but([](auto& f) { f.objective = 16, f.wrecked = true; }), false, A::None},
      {"dead", but([](auto& f) { f.objective = 16, f.alive = false; }), false, A::None},
      {"out of the car", but([](auto& f) { f.inCar = false; }), false, A::RestoreStockAi},
      {"in the car, not driving", but([](auto& f) { f.state = 1; }), false, A::RestoreStockAi},
      {"not driving, wants out", but([](auto& f) { f.state = 1, f.objective = 16; }), false, A::RestoreStockAi},
      {"the game's ped already", but([](auto& f) { f.inCar = false, f.createdBy = 2; }), false, A::None},
      {"dead out of the car", but([](auto& f) { f.inCar = false, f.alive = false; }), false, A::None},
  };
  // The expected action comes first here. The case text names any mismatch.
  for (const DriverCase& c : cases) EXPECT_EQ(c.action, city::DecideDriverAction(c.facts, c.ghost)) << c.what;
}

TEST_F(CarPass, DriverOutOfItsCarGoesToTheGamesAi) {
  CityCar(9);
  Driver(9)->inVehicle = 0;
  // With the driver out of its car, the car is released as driver gone. The driver's created-by
  // turns from 3 to 2 once, and the second pass neither counts nor logs it again.
  Pass();
  EXPECT_EQ(Slot(9).releaseReason, city::kReleaseDriverGone);
  EXPECT_EQ(Driver(9)->byte160, 2);
  EXPECT_EQ(City().counters.driverAiRestores, 1u);
  Pass();
  EXPECT_EQ(City().counters.driverAiRestores, 1u);
  EXPECT_EQ(CountPrefix(world.Log(), "City driver stock AI restored (created-by 3->2)"), 1u);
}

// A dead driver at the wheel of a car in physics lets go of the gas and
// leaves the car abandoned; said once.
TEST_F(CarPass, DeadDriverAbandonsThePhysicsCar) {
  CVehicle* car = CityCar(10);
  world.SetHealth(Driver(10), 0.0f);
  car->gasPedal = 0.7f;
  // Status 3 with type 2. With a dead driver, the pass cuts the gas and sets status 4.
  car->entity.typeAndStatus = static_cast<uint8_t>(3 << 3 | 2);
  Pass();
  EXPECT_EQ(Slot(10).releaseReason, city::kReleaseDriverDead);
  EXPECT_EQ(car->gasPedal, 0.0f);
  EXPECT_EQ(EntityStatus(&car->entity), 4);
  EXPECT_EQ(EntityType(&car->entity), 2);
  // Status is put back to 3. The next pass sets 4 again but logs nothing more, since
  // driverDeadLogged holds.
  car->entity.typeAndStatus = static_cast<uint8_t>(3 << 3 | 2);
  Pass();
  EXPECT_EQ(EntityStatus(&car->entity), 4);
  EXPECT_TRUE(Slot(10).driverDeadLogged);
  EXPECT_EQ(CountPrefix(world.Log(), "City dead driver: car abandoned"), 1u);
}

// ---- the burn-out explosion

struct BurnOut : CarPass {
  CVehicle* car = nullptr;
  CVehicle* culprit = nullptr;
  void SetUp() override {
    CarPass::SetUp();
    // The burning car is city slot 11. A separate car of model 131 is the culprit.
    car = CityCar(11);
    culprit = world.city.AddCar(131, Near(50.0f));
    // Health 200 and a timer of 5001 meet every burn-out condition, so the first pass explodes the
    // car.
    update.SetBurning(car, 200.0f, 5001.0f, &culprit->entity);
  }
};

TEST_F(BurnOut, BurntOutCarExplodesThroughItsOwnBlowUpCar) {
  Pass();
  ASSERT_EQ(update.BlowUps().size(), 1u);
  EXPECT_EQ(update.BlowUps()[0].car, car);
  EXPECT_EQ(update.BlowUps()[0].culprit, &culprit->entity);
  EXPECT_EQ(City().counters.burnOuts, 1u);
  EXPECT_EQ(CountPrefix(world.Log(),
                        "City burnt-out local car exploded (stock BlowUpCar) timer=5001.000000 culprit=set"),
            1u);
  // Wrecked by the explosion: not again.
  Pass();
  EXPECT_EQ(update.BlowUps().size(), 1u);
}

TEST_F(BurnOut, NeverWithThePlayerInside) {
  car->passengers[0].set(world.player);
  car->passengerCount = 1;
  world.player->vehicle.set(car);
  world.player->inVehicle = 1;
  // Three passes 100 ms apart, each with the player aboard: no explosion and no count.
  for (int k = 0; k < 3; ++k) PassAfter(100);
  EXPECT_TRUE(update.BlowUps().empty());
  EXPECT_EQ(City().counters.burnOuts, 0u);
}

TEST_F(BurnOut, OnlyWhenEveryConditionHolds) {
  struct Case {
    const char* what;
    void (*change)(CVehicle* car, sim::CityUpdateGame& update);
  };
  const std::vector<Case> cases = {
      {"timer at 5000", [](CVehicle* c, sim::CityUpdateGame& u) { u.SetBurning(c, 200.0f, 5000.0f, nullptr); }},
      {"health at 250", [](CVehicle* c, sim::CityUpdateGame& u) { u.SetBurning(c, 250.0f, 6000.0f, nullptr); }},
      {"health not a number", [](CVehicle* c, sim::CityUpdateGame& u) { u.SetBurning(c, kNaN, 6000.0f, nullptr); }},
      {"the game's word set", [](CVehicle* c, sim::CityUpdateGame&) { c->word1D2 = 1; }},
  };
  // Each case starts from conditions that would explode (health 200, timer 6000, word1D2 0) and
  // breaks one. A timer of exactly 5000, health of exactly 250, NaN health, or a nonzero word1D2
  // each block it.
  for (const Case& c : cases) {
    update.SetBurning(car, 200.0f, 6000.0f, nullptr);
    car->word1D2 = 0;
    c.change(car, update);
    city::HandleBurntOutCarExplosion(11, car, world.player);
    EXPECT_TRUE(update.BlowUps().empty()) << c.what;
  }
  // With the game's own burn-out step in place the game explodes it.
  City().probes.blowUpCarPatch = city::kProbeNo;
  update.SetBurning(car, 200.0f, 6000.0f, nullptr);
  city::HandleBurntOutCarExplosion(11, car, world.player);
  EXPECT_TRUE(update.BlowUps().empty());
}

// The car's own vtable entry is called only when it lies in the game's code;
// anything else leaves the car to the game, said once.
TEST_F(BurnOut, AnEntryOutsideTheGamesCodeLeavesTheCarToTheGame) {
  // Another module's code: executable, but an allocation of its own.
  constexpr uintptr_t kForeignModule = 0x10000000;
  // This region is executable, but its allocation base is its own start, so it is a separate
  // allocation from the game's.
  platform::host::SetRegion(kForeignModule, 0x2000, platform::kMemCommit, platform::kPageExecuteRead, kForeignModule);
  struct Case {
    const char* what;
    uintptr_t entry;
  };
  const Case cases[] = {
      {"nothing", 0},
      {"the game's data", sim::kCodeEnd + 0x100},
      {"another module's code", kForeignModule + 0x1010},
      {"memory nobody holds", 0x00020000},
  };
  // The double's own entry is kept so it can be restored after the refused cases.
  const uintptr_t synthetic = update.BlowUpCarEntry();
  for (const Case& c : cases) {
    update.SetBlowUpCarEntry(c.entry);
    city::HandleBurntOutCarExplosion(11, car, world.player);
    EXPECT_TRUE(update.BlowUps().empty()) << c.what;
  }
  // A car whose vtable cannot be read.
  update.SetBlowUpCarEntry(synthetic);
  const uint32_t vtable = car->entity.vtable;
  // The entry is valid again, but the car's vtable now points at memory nobody holds, so it cannot
  // be read.
  car->entity.vtable = 0x00020000;
  city::HandleBurntOutCarExplosion(11, car, world.player);
  EXPECT_TRUE(update.BlowUps().empty());
  EXPECT_EQ(City().counters.burnOuts, 0u);
  // Five refusals in total, one log line.
  EXPECT_EQ(CountPrefix(world.Log(), "City burnt-out local car left to the game: BlowUpCar unavailable"), 1u);
  // The foreign region is removed before the last step, so it does not linger in the host's memory
  // map.
  platform::host::ClearRegion(kForeignModule, 0x2000);

  // The game's own entry again: the car goes up.
  car->entity.vtable = vtable;
  city::HandleBurntOutCarExplosion(11, car, world.player);
  EXPECT_EQ(update.BlowUps().size(), 1u);
}

// ---- the gates

TEST_F(CarPass, NothingBeyondTheTrackersWithoutThePools) {
  CVehicle* car = CityCar(0);
  car->doorLock = 0;
  car->pedsGettingIn = 1;
  // With the vehicle pool gone, the pass stops at the trackers: the open car with someone getting
  // in is not released.
  world.city.RemovePool();
  Pass();
  EXPECT_FALSE(Slot(0).released);
}

TEST_F(CarPass, ParkedOrStaleSlotsAreLeftAlone) {
  CVehicle* parked = CityCar(0);
  Slot(0).parked = true;
  CVehicle* stale = CityCar(1);
  // Both cars are set up to be released as open cars with someone getting in. Only the slot state
  // keeps the pass away from them.
  for (CVehicle* car : {parked, stale}) {
    car->doorLock = 0;
    car->pedsGettingIn = 1;
  }
  Slot(1).handle ^= 1;  // a handle that no longer names the car
  Pass();
  EXPECT_FALSE(Slot(0).released);
  EXPECT_FALSE(Slot(1).released);
}

}  // namespace
