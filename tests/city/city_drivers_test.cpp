// The city drivers kept in step with their cars: the glue after each
// control step and its drift, the orphan pass with its 500 ms grace and the
// reasons it parks a driver, parking itself, and a driver set on its feet.
#include "city/city_drivers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "city/state.h"
#include "club/ped_memory.h"
#include "game/pool.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// The ped state the glue and orphan checks treat as driving a car; DrivenCar writes it, and
// several cases break a driver by swapping it for 1.
constexpr int32_t kDriving = 50;

// Adds driver helpers on top of CityFixture; SetUp runs the base setup first and only then the
// private ped memory detection, so each test starts from the fixture's world with detection done.
struct CityDrivers : CityFixture {
  void SetUp() override {
    CityFixture::SetUp();
    club::DetectPrivatePedMemory();
  }
  // City drivers are stored after the walkers in the actor table, so driver i is actor
  // kCityWalkerCount + i.
  club::ActorRecord& Driver(int i) { return Actor(city::kCityWalkerCount + i); }
  // A car of slot i whose city driver sits in it driving.
  CVehicle* DrivenCar(int i, game::RwV3d at) {
    // The driver record is reset before PlaceCar, and the next lines read the ped that PlaceCar
    // left in it; byte160 = 3 is what the parked line later reports as by=3.
    EnsureActors();
    Driver(i) = club::ActorRecord{};
    CVehicle* car = PlaceCar(i, at);
    CPed* ped = Driver(i).ped;
    ped->pedState = kDriving;
    ped->byte160 = 3;
    return car;
  }
  // rfind with position 0 only matches at the start, so this keeps the log lines that begin with
  // prefix, in log order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& l : world.Log())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  // Takes the time as an argument rather than reading the host tick, so each test steps the orphan
  // timers by hand.
  void Orphans(uint64_t at) { city::ReglueOrphanDrivers(at); }
};

// The reach includes 3.7 itself; infinity and NaN must both come out as not near.
TEST_F(CityDrivers, ReglueReachIsThreePointSevenMetres) {
  const struct {
    float distance;
    bool near;
  } cases[] = {{0.0f, true},
               {3.7f, true},
               {3.71f, false},
               {std::numeric_limits<float>::infinity(), false},
               {std::numeric_limits<float>::quiet_NaN(), false}};
  for (const auto& c : cases) EXPECT_EQ(city::IsWithinReglueReach(c.distance), c.near) << c.distance;
}

// The first glue of a slot seats the driver where the spawner left it; only
// later drifts count and are logged.
TEST_F(CityDrivers, FirstGlueDriftIsNeitherCountedNorLogged) {
  CVehicle* car = DrivenCar(3, Near(40.0f));
  CPed* ped = Driver(3).ped;
  // The driver is moved 0.75 m before its first glue, so the glue clearly seats it, yet the drift
  // must not count.
  ped->entity.placement.pos.x += 0.75f;
  city::CheckDriverSeat(car);
  EXPECT_EQ(City().counters.driverGlues, 1u);
  EXPECT_EQ(City().counters.driverMaxOffset, 0.0f);
  EXPECT_TRUE(Slot(3).driverSeatedOnce);
  EXPECT_EQ(ped->entity.placement.pos.x, car->entity.placement.pos.x) << "back on its seat";
  EXPECT_TRUE(Lines("City driver was off its seat").empty());

  // Moving the host tick 1200 ms on is what the logged line reports as ageMs=1200.
  platform::host::SetTickMs(now + 1200);
  ped->entity.placement.pos.x += 0.75f;
  city::CheckDriverSeat(car);
  EXPECT_EQ(City().counters.driverGlues, 2u);
  EXPECT_EQ(City().counters.driverMaxOffset, 0.75f);
  EXPECT_EQ(City().counters.driverOffsetLogs, 1u);
  EXPECT_EQ(Lines("City driver was off its seat"),
            std::vector<std::string>{"City driver was off its seat by 0.750000 m slot=3 status=2 ageMs=1200"});

  // Half a metre raises the largest drift only when it is larger, and is
  // not logged.
  ped->entity.placement.pos.x += 0.5f;
  // 0.5 m is below the 0.75 m already recorded, so the largest drift stays at 0.75 and no line is
  // added.
  city::CheckDriverSeat(car);
  EXPECT_EQ(City().counters.driverMaxOffset, 0.75f);
  EXPECT_EQ(City().counters.driverOffsetLogs, 1u);
}

// Twenty-five drifts of 1.0 + 0.25n metres follow one uncounted first glue; the last, n = 24, is 1
// + 6 = 7.0 m, which becomes the largest.
TEST_F(CityDrivers, DriftLinesStopAtTwentyWhileTheCountersGoOn) {
  CVehicle* car = DrivenCar(0, Near(40.0f));
  CPed* ped = Driver(0).ped;
  // The first glue only seats the driver; the loop's twenty-five glues bring the total to 26.
  city::CheckDriverSeat(car);
  for (int n = 0; n < 25; ++n) {
    ped->entity.placement.pos.y += 1.0f + 0.25f * static_cast<float>(n);
    city::CheckDriverSeat(car);
  }
  EXPECT_EQ(City().counters.driverGlues, 26u);
  EXPECT_EQ(City().counters.driverOffsetLogs, 20u);
  EXPECT_EQ(City().counters.driverMaxOffset, 7.0f);
  EXPECT_EQ(Lines("City driver was off its seat").size(), 20u);
}

// The glue must call the seat, matrix, frame and after-move routines in exactly this order, each
// on the driver ped.
TEST_F(CityDrivers, GlueRunsTheFourSeatRoutinesOnTheDriverInOrder) {
  CVehicle* car = DrivenCar(1, Near(40.0f));
  CPed* ped = Driver(1).ped;
  // Clearing here drops the calls made while the car was placed, so only the glue's own calls are
  // compared.
  world.city.drivers.ClearCalls();
  city::CheckDriverSeat(car);
  const auto& calls = world.city.drivers.Calls();
  ASSERT_EQ(world.city.drivers.CallNames(), (std::vector<std::string>{"seat", "matrix", "frame", "after move"}));
  for (const auto& c : calls) EXPECT_EQ(c.object, ped) << c.name;
}

// Only a driver that sits in its live, unparked slot car driving it is
// glued; anything else is left exactly as it is.
TEST_F(CityDrivers, GlueNeedsTheSlotsOwnDrivingDriver) {
  // Each case breaks one condition on the driver, its car or the tables, and the glue must then do
  // nothing at all.
  const struct {
    const char* name;
    std::function<void(CityDrivers&, CVehicle*, CPed*)> spoil;
  } cases[] = {
      {"not driving", [](CityDrivers&, CVehicle*, CPed* ped) { ped->pedState = 1; }},
      {"not in a vehicle", [](CityDrivers&, CVehicle*, CPed* ped) { ped->inVehicle = 0; }},
      {"another vehicle",
       [](CityDrivers& t, CVehicle*, CPed* ped) { ped->vehicle.set(t.world.city.AddCar(131, t.Near(60.0f))); }},
      {"not the car's driver", [](CityDrivers&, CVehicle* car, CPed*) { car->driver.raw = 0; }},
      {"hidden", [](CityDrivers& t, CVehicle*, CPed*) { t.Driver(2).removed = 1; }},
      {"stale ped handle", [](CityDrivers& t, CVehicle*, CPed*) { t.Driver(2).handle ^= 1; }},
      {"parked car", [](CityDrivers& t, CVehicle*, CPed*) { t.Slot(2).parked = true; }},
      {"stale car handle", [](CityDrivers& t, CVehicle*, CPed*) { t.Slot(2).handle ^= 1; }},
      {"short actor table", [](CityDrivers& t, CVehicle*, CPed*) { t.City().CityActors.resize(36); }},
      {"no vehicle pool", [](CityDrivers& t, CVehicle*, CPed*) { t.world.city.RemovePool(); }},
  };
  for (const auto& c : cases) {
    CityDrivers& t = *this;
    CVehicle* car = DrivenCar(2, Near(40.0f));
    CPed* ped = Driver(2).ped;
    // The 2 m shift means any glue that ran would show up as a changed x.
    ped->entity.placement.pos.x += 2.0f;
    const float x = ped->entity.placement.pos.x;
    c.spoil(t, car, ped);
    world.city.drivers.ClearCalls();
    city::CheckDriverSeat(car);
    EXPECT_TRUE(world.city.drivers.Calls().empty()) << c.name;
    EXPECT_EQ(ped->entity.placement.pos.x, x) << c.name;
    EXPECT_EQ(City().counters.driverGlues, 0u) << c.name;
    EXPECT_FALSE(Slot(2).driverSeatedOnce) << c.name;
    // A clean slate for the next case.
    world.city.FreeCar(car);
    City().CitySlots[2] = city::CitySlot{};
    City().CityActors.assign(city::kCityActorCount, club::ActorRecord{});
    // Puts the vehicle pool pointer back after the "no vehicle pool" case removed it.
    if (!game::ReadVehiclePool()) world.game().WriteU32(game::En10(game::Sym::VehiclePool), game::AddrOf(&world.city.pool()));
  }
}

// A driver still driving its car but 5 m from it is re-glued once the
// condition has held 500 ms, then at most every 500 ms plus a frame.
TEST_F(CityDrivers, FarDrivingDriverIsReGluedAfterFiveHundredMilliseconds) {
  // The driver still drives the car but sits 5 m from it, so only the orphan pass's timer can act.
  CVehicle* car = DrivenCar(2, Near(40.0f));
  CPed* ped = Driver(2).ped;
  // With the seat routine reset the re-glue does not move the driver, so the condition keeps
  // holding and the timer fires again and again.
  world.city.drivers.seat.reset();  // the seat placement leaves it where it is
  ped->entity.placement.pos.x += 5.0f;
  const uint64_t t0 = now;
  std::vector<uint64_t> reglues;
  // The loop steps 50 ms at a time over 1600 ms and records the offset of each step on which the
  // re-glue counter rises.
  for (uint64_t t = t0; t <= t0 + 1600; t += 50) {
    const uint32_t before = City().counters.driverReglues;
    Orphans(t);
    if (City().counters.driverReglues != before) reglues.push_back(t - t0);
  }
  // The gaps of 500 and then 550 ms show the timer starting again one step after each re-glue
  // rather than at it.
  EXPECT_EQ(reglues, (std::vector<uint64_t>{500, 1050, 1600}));
  // A re-glue never parks, so the orphan count stays at zero and the driver stays in the world.
  EXPECT_EQ(City().counters.driverOrphans, 0u);
  EXPECT_FALSE(Driver(2).removed);
  EXPECT_EQ(Lines("City driver orphan: re-glued").front(),
            "City driver orphan: re-glued to its car (was 5.000000 m from the car centre, now 5.000000 m) "
            "slot=2 model=130 status=2");
  (void)car;
}

// Here the seat routine is active, so the re-glue moves the driver from 4 m to 0 m and the
// condition ends.
TEST_F(CityDrivers, ReGlueSeatsTheDriverAndTheConditionEnds) {
  DrivenCar(4, Near(40.0f));
  CPed* ped = Driver(4).ped;
  ped->entity.placement.pos.y += 4.0f;
  Orphans(now);
  Orphans(now + 500);
  EXPECT_EQ(City().counters.driverReglues, 1u);
  EXPECT_EQ(Lines("City driver orphan: "),
            std::vector<std::string>{"City driver orphan: re-glued to its car (was 4.000000 m from the car centre, "
                                     "now 0.000000 m) slot=4 model=130 status=2"});
  // On the next step the driver is near again, so the slot's timer is cleared.
  Orphans(now + 550);
  EXPECT_EQ(City().OrphanTimer[4], 0u) << "all is well again";
}

// Puts the reach limit through the whole orphan pass: over 1000 ms in 50 ms steps, 3.7 m never
// re-glues and 3.71 m re-glues exactly once, at 500 ms.
TEST_F(CityDrivers, ThreePointSevenMetresIsNearAndThreePointSeventyOneFar) {
  for (const float offset : {3.7f, 3.71f}) {
    CVehicle* car = DrivenCar(5, Near(40.0f));
    // Setting both positions outright makes the distance exactly the offset along x.
    car->entity.placement.pos = {0.0f, 0.0f, 10.0f};
    Driver(5).ped->entity.placement.pos = {offset, 0.0f, 10.0f};
    world.city.drivers.seat.reset();
    const uint32_t before = City().counters.driverReglues;
    for (uint64_t t = now; t <= now + 1000; t += 50) Orphans(t);
    EXPECT_EQ(City().counters.driverReglues - before, offset == 3.7f ? 0u : 1u) << offset;
    world.city.FreeCar(car);
    City().CitySlots[5] = city::CitySlot{};
  }
}

// The timer holds the time the bad condition was first seen; a near frame at 300 ms clears it, and
// so does a removed driver at 950 ms, even though 550 ms have passed since it restarted at 400 ms.
TEST_F(CityDrivers, OrphanTimerClearsOnAGoodFrameAndForAnAbsentDriver) {
  DrivenCar(6, Near(40.0f));
  CPed* ped = Driver(6).ped;
  ped->entity.placement.pos.x += 5.0f;
  Orphans(now);
  EXPECT_EQ(City().OrphanTimer[6], now);
  ped->entity.placement.pos.x -= 5.0f;
  Orphans(now + 300);
  EXPECT_EQ(City().OrphanTimer[6], 0u);
  ped->entity.placement.pos.x += 5.0f;
  Orphans(now + 400);
  Driver(6).removed = 1;
  Orphans(now + 950);
  EXPECT_EQ(City().OrphanTimer[6], 0u);
  EXPECT_EQ(City().counters.driverReglues, 0u);
}

// A ped flagged for removal is parked whatever its car is doing.
TEST_F(CityDrivers, FlaggedDriverIsAlwaysParked) {
  // The same flagged driver is tried with a normal car, a parked slot and a slot that has been
  // reset.
  const std::function<void(CityDrivers&)> cars[] = {
      [](CityDrivers&) {},
      [](CityDrivers& t) { t.Slot(7).parked = true; },
      [](CityDrivers& t) { t.Slot(7) = city::CitySlot{}; },
  };
  uint32_t expected = 0;
  for (const auto& spoil : cars) {
    CVehicle* car = DrivenCar(7, Near(40.0f));
    CPed* ped = Driver(7).ped;
    // The removal flag is set on the ped itself; whatever the car is doing, this must lead to
    // parking after the grace.
    ped->entity.flags53 |= kEntityRemoveFlag;
    spoil(*this);
    Orphans(now);
    Orphans(now + 500);
    ++expected;
    EXPECT_EQ(City().counters.driverOrphans, expected);
    EXPECT_TRUE(Driver(7).removed);
    // Parking clears the removal bit again and takes the ped out of the world rather than deleting
    // it.
    EXPECT_EQ(ped->entity.flags53 & kEntityRemoveFlag, 0) << "the removal bit is taken back";
    EXPECT_EQ(ped->inVehicle, 0);
    EXPECT_EQ(ped->vehicle.get(), nullptr);
    EXPECT_EQ(car->driver.get(), nullptr);
    EXPECT_FALSE(world.InWorld(ped));
    world.city.FreeCar(car);
    City().CitySlots[7] = city::CitySlot{};
  }
  // All three cars give the same reason text, so there are three matching lines.
  EXPECT_EQ(CountPrefix(world.Log(), "City driver orphan: parked (flagged for removal (car deleted)) slot=7"), 3u);
}

// A ped on foot with no car, by=2, not driving and 30 m away matches no orphan condition, so for
// 2000 ms no timer starts and nothing is logged.
TEST_F(CityDrivers, StockAiPedOnFootWithoutACarIsLeftAlone) {
  DrivenCar(8, Near(40.0f));
  CPed* ped = Driver(8).ped;
  Slot(8).car->driver.raw = 0;
  ped->inVehicle = 0;
  ped->vehicle.raw = 0;
  ped->pedState = 1;
  ped->byte160 = 2;
  ped->entity.placement.pos.x += 30.0f;
  for (uint64_t t = now; t <= now + 2000; t += 50) Orphans(t);
  EXPECT_EQ(City().OrphanTimer[8], 0u);
  EXPECT_FALSE(Driver(8).removed);
  EXPECT_EQ(City().counters.driverOrphans, 0u);
  EXPECT_TRUE(Lines("City driver orphan:").empty());
}

// Each inconsistency parks the driver with the first reason that fits.
TEST_F(CityDrivers, ParkReasons) {
  const struct {
    const char* reason;
    std::function<void(CityDrivers&, CVehicle*, CPed*)> spoil;
  } cases[] = {
      {"car gone",
       [](CityDrivers& t, CVehicle* car, CPed*) {
         t.world.city.FreeCar(car);
       }},
      {"car parked", [](CityDrivers& t, CVehicle*, CPed*) { t.Slot(9).parked = true; }},
      {"car hidden", [](CityDrivers&, CVehicle* car, CPed*) { car->entity.flags52 = 0; }},
      {"not in its car",
       [](CityDrivers& t, CVehicle*, CPed* ped) { ped->vehicle.set(t.world.city.AddCar(131, t.Near(60.0f))); }},
      {"not seated",
       [](CityDrivers&, CVehicle*, CPed* ped) {
         // "Not seated" and "off its seat" both move the driver 5 m; they differ in whether
         // inVehicle or pedState is broken.
         ped->inVehicle = 0;
         ped->entity.placement.pos.x += 5.0f;
       }},
      {"off its seat",
       [](CityDrivers&, CVehicle*, CPed* ped) {
         ped->pedState = 1;
         ped->entity.placement.pos.x += 5.0f;
       }},
  };
  for (const auto& c : cases) {
    CVehicle* car = DrivenCar(9, Near(40.0f));
    CPed* ped = Driver(9).ped;
    c.spoil(*this, car, ped);
    Orphans(now);
    // At 499 ms the grace has not run out; at 500 ms it has, so the grace includes its end.
    Orphans(now + 499);
    EXPECT_FALSE(Driver(9).removed) << c.reason;
    Orphans(now + 500);
    EXPECT_TRUE(Driver(9).removed) << c.reason;
    EXPECT_EQ(CountPrefix(world.Log(), std::string("City driver orphan: parked (") + c.reason + ") slot=9 model=20"),
              1u)
        << c.reason;
    world.city.FreeCar(car);
    City().CitySlots[9] = city::CitySlot{};
  }
  // Six cases, each parked once, give six orphans.
  EXPECT_EQ(City().counters.driverOrphans, 6u);
}

// Calls ParkOrphanDriver directly, without the timer, and pins the full text of the park line.
TEST_F(CityDrivers, ParkedLineGolden) {
  CVehicle* car = DrivenCar(10, {520.0f, -70.0f, 10.0f});
  CPed* ped = Driver(10).ped;
  ped->entity.placement.pos = {524.5f, -70.0f, 10.25f};
  ped->pedState = 1;
  city::ParkOrphanDriver(10, Driver(10), "off its seat", car);
  EXPECT_EQ(Lines("City driver orphan:"),
            std::vector<std::string>{"City driver orphan: parked (off its seat) slot=10 model=20 "
                                     "pos=524.500000,-70.000000,10.250000 state=1 by=3 inCar=1 removeFlag=0 "
                                     "vehicle=pooled slotCar=130 hp=100.000000"});
  EXPECT_EQ(car->driver.get(), nullptr);
  EXPECT_TRUE(Driver(10).removed);
  EXPECT_FALSE(world.InWorld(ped));
  // A parked ped is hidden and loses collision, but its handle is unchanged, so it still resolves
  // in the pool.
  EXPECT_EQ(ped->entity.flags52 & kEntityVisibleFlag, 0);
  EXPECT_EQ(ped->entity.flags51 & kEntityCollisionFlag, 0);
  EXPECT_EQ(world.HandleOf(ped), Driver(10).handle) << "the ped stays in the pool";
}

// The ped's own vehicle is written through only while it is a live pool
// object; a stale one is named so and left alone.
TEST_F(CityDrivers, ParkingClearsAnotherCarOnlyWhenItIsLive) {
  // Runs once with the ped's other car live and once with it freed before parking.
  for (const bool live : {true, false}) {
    CVehicle* car = DrivenCar(11, Near(40.0f));
    CPed* ped = Driver(11).ped;
    CVehicle* other = world.city.AddCar(131, Near(70.0f));
    other->driver.set(ped);
    other->passengers[2].set(ped);
    other->passengerCount = 1;
    car->driver.raw = 0;
    ped->vehicle.set(other);
    // Freeing the other car leaves the ped's handle to it stale.
    if (!live) world.city.FreeCar(other);
    city::ParkOrphanDriver(11, Driver(11), "not in its car", car);
    EXPECT_EQ(other->driver.get(), live ? nullptr : ped) << live;
    EXPECT_EQ(other->passengers[2].get(), live ? nullptr : ped) << live;
    EXPECT_EQ(other->passengerCount, live ? 0 : 1) << live;
    // The log keeps the first run's line, so the count is 1 after the live run and 2 after the
    // stale one.
    EXPECT_EQ(CountPrefix(world.Log(), "City driver orphan: parked (not in its car) slot=11"), live ? 1u : 2u);
    const std::vector<std::string> lines = Lines("City driver orphan: parked");
    EXPECT_NE(lines.back().find(live ? " vehicle=pooled slotCar=130 " : " vehicle=stale slotCar=130 "),
              std::string::npos)
        << lines.back();
    // The ped's own vehicle link is cleared in both runs, even when the car it names is stale.
    EXPECT_EQ(ped->vehicle.get(), nullptr);
    world.city.FreeCar(car);
    if (live) world.city.FreeCar(other);
    City().CitySlots[11] = city::CitySlot{};
    City().CityActors.assign(city::kCityActorCount, club::ActorRecord{});
  }
}

// Once the ped's slot is reused the stored handle no longer resolves, so parking must change
// neither the car, the ped nor the count.
TEST_F(CityDrivers, ParkingAPedThatNoLongerResolvesTouchesNothing) {
  CVehicle* car = DrivenCar(0, Near(40.0f));
  CPed* ped = Driver(0).ped;
  world.ReuseSlot(ped);
  city::ParkOrphanDriver(0, Driver(0), "car deleted", car);
  EXPECT_EQ(car->driver.get(), ped);
  EXPECT_EQ(ped->inVehicle, 1);
  EXPECT_EQ(City().counters.driverOrphans, 0u);
}

TEST_F(CityDrivers, OrphanLinesStopAtThirtyWhileTheCountGoesOn) {
  // Thirty-five parks reuse the twelve slots in turn, resetting each slot after use.
  for (int n = 0; n < 35; ++n) {
    CVehicle* car = DrivenCar(n % 12, Near(40.0f));
    city::ParkOrphanDriver(n % 12, Driver(n % 12), "car parked", car);
    world.city.FreeCar(car);
    City().CitySlots[static_cast<size_t>(n % 12)] = city::CitySlot{};
  }
  // The count covers all 35 parks, while the log stops at 30 lines.
  EXPECT_EQ(City().counters.driverOrphans, 35u);
  EXPECT_EQ(Lines("City driver orphan:").size(), 30u);
}

struct CityExtraction : CityDrivers {
  // One linear congruential step from 93751, wrapping in uint32; the extraction tests expect the
  // city random state to end on this value and the wander call to use its low three bits.
  uint32_t FirstDraw() const { return 93751u * 1664525u + 1013904223u; }
};

// Extraction abandons the car where it stands and gives the driver back to the game on foot,
// placed beside the car.
TEST_F(CityExtraction, DriverIsSetOnItsFeetLeftOfTheCar) {
  CVehicle* car = DrivenCar(4, {520.0f, -70.0f, 10.0f});
  CPed* ped = Driver(4).ped;
  car->moveSpeed = {0.2f, 0.1f, 0.0f};
  car->turnSpeed = {0.0f, 0.0f, 0.02f};
  car->flags1F9 = kVehicleEngineOnFlag;
  // A ghost age is set so the test can check that extraction resets it to 0.
  Slot(4).ghostSince = now - 300;
  // A ground height of 9 puts the ped at 9 + 1.04 m rather than at the car's height.
  world.groundZ = 9.0f;
  ped->moveSpeed = {0.1f, 0.0f, 0.0f};
  ped->previousState = 50;
  ped->moveState = 2;
  ped->entity.flags51 = 0;
  ped->entity.flags52 = 0;
  world.city.drivers.ClearCalls();

  city::ExtractCityDriver(4, Slot(4), car, ped, world.player, "ghost");

  // The driver is removed first, then the two out calls run, then the wander call, whose argument
  // is the first draw & 7 and so lies in 0 to 7.
  EXPECT_EQ(world.city.drivers.CallNames(),
            (std::vector<std::string>{"remove driver", "out 1 0", "out 2",
                                      "wander " + std::to_string(FirstDraw() & 7)}));
  // The car: abandoned where it stands, engine off.
  EXPECT_EQ(car->driver.get(), nullptr);
  EXPECT_EQ(car->cruiseSpeed, 0);
  EXPECT_EQ(car->flags1F9 & kVehicleEngineOnFlag, 0);
  // The car's status becomes 4 while its entity type stays 2.
  EXPECT_EQ(EntityStatus(&car->entity), 4);
  EXPECT_EQ(EntityType(&car->entity), 2) << "the entity type is kept";
  // Movement is stopped except for the small downward z speed.
  EXPECT_EQ(car->moveSpeed.x, 0.0f);
  EXPECT_EQ(car->moveSpeed.z, -0.00001f);
  EXPECT_EQ(car->turnSpeed.z, 0.0f);
  // The ped: on foot, the game's.
  EXPECT_EQ(ped->inVehicle, 0);
  EXPECT_EQ(ped->vehicle.get(), nullptr);
  EXPECT_EQ(ped->previousState, 0);
  EXPECT_EQ(ped->pedState, kPedStateIdle);
  EXPECT_EQ(ped->byte160, 2);
  EXPECT_NE(ped->entity.flags51 & kEntityCollisionFlag, 0);
  EXPECT_NE(ped->entity.flags52 & kEntityVisibleFlag, 0);
  // There is exactly one animation blend, with group 0, anim 3 and blend speed 1000, on the ped's
  // own clump.
  ASSERT_EQ(world.Blends().size(), 1u);
  EXPECT_EQ(world.Blends()[0].clump, ped->entity.rwObject.get());
  EXPECT_EQ(world.Blends()[0].group, 0);
  EXPECT_EQ(world.Blends()[0].anim, 3);
  EXPECT_EQ(world.Blends()[0].blendSpeed, 1000.0f);
  ASSERT_EQ(world.Teleports().size(), 1u);
  EXPECT_EQ(world.Teleports()[0].first, &ped->entity);
  // With the car at x = 520 the ped lands 2.2 m along -x, at the car's y.
  EXPECT_EQ(world.Teleports()[0].second.x, 520.0f - 2.2f);
  EXPECT_EQ(world.Teleports()[0].second.y, -70.0f);
  EXPECT_EQ(world.Teleports()[0].second.z, 9.0f + 1.04f);
  EXPECT_EQ(City().counters.driverExtractions, 1u);
  EXPECT_EQ(Slot(4).ghostSince, 0u);
  // The random state must have advanced exactly one step.
  EXPECT_EQ(City().randomState, FirstDraw());
  EXPECT_EQ(CountPrefix(world.Log(), "City driver extracted (ghost) slot=4 model=130 status=2 driver=npc "), 1u);
  EXPECT_EQ(CountPrefix(world.Log(),
                        "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=none status=4"),
            1u);
}

// When there is no ground height the ped keeps the height of the placement point, 10 m, and a null
// player is accepted.
TEST_F(CityExtraction, WithoutGroundThePedKeepsThePointsHeight) {
  CVehicle* car = DrivenCar(4, {520.0f, -70.0f, 10.0f});
  world.groundZ.reset();
  city::ExtractCityDriver(4, Slot(4), car, Driver(4).ped, nullptr, "leave objective");
  ASSERT_EQ(world.Teleports().size(), 1u);
  EXPECT_EQ(world.Teleports()[0].second.z, 10.0f);
  EXPECT_EQ(CountPrefix(world.Log(), "City driver extracted (leave objective) slot=4 model=130 status=2 driver=npc "),
            1u);
}

// A city ped riding as a passenger leaves the car; the car and its real
// driver drive on.
TEST_F(CityExtraction, PassengerLeavesTheCarUntouched) {
  // A different ped drives, and the city ped sits in passenger seat 1.
  CVehicle* car = DrivenCar(1, Near(40.0f));
  CPed* ped = Driver(1).ped;
  CPed* other = world.AddPed(21);
  car->driver.set(other);
  car->passengers[1].set(ped);
  car->passengerCount = 1;
  car->moveSpeed = {0.2f, 0.0f, 0.0f};
  car->flags1F9 = kVehicleEngineOnFlag;
  world.city.drivers.ClearCalls();

  city::ExtractCityDriver(1, Slot(1), car, ped, nullptr, "leave objective");

  // For a passenger the first call removes the passenger, not the driver.
  EXPECT_EQ(world.city.drivers.CallNames()[0], "remove passenger");
  EXPECT_EQ(car->passengers[1].get(), nullptr);
  EXPECT_EQ(car->passengerCount, 0);
  EXPECT_EQ(car->driver.get(), other);
  // The car keeps its simple status, its speed, a cruise speed of 12 and its engine, unlike the
  // driver case where the cruise speed drops to 0 and the engine goes off.
  EXPECT_EQ(EntityStatus(&car->entity), kEntityStatusSimple);
  EXPECT_EQ(car->moveSpeed.x, 0.2f);
  EXPECT_EQ(car->cruiseSpeed, 12);
  EXPECT_NE(car->flags1F9 & kVehicleEngineOnFlag, 0);
  EXPECT_EQ(CountPrefix(world.Log(), "City driver extraction done npcInCar=0 npcState=1 npcBy=2 carDriver=set status=2"),
            1u);
}

}  // namespace
