// The vehicles in front of a city car: the standing table and its clock,
// the half extents from the collision box, and the vehicle ahead with its
// cap: following, the parked vehicle for a car in physics, the junction
// rule and the crossing vehicle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "city/car_supervision.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "tests/city/city_supervision_fixture.h"

namespace {

using citytest::SupervisionFixture;
using VehiclesAhead = SupervisionFixture;

// NaN feeds a box size the extents must reject; infinity is what the search returns when nothing
// caps the speed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(VehiclesAheadTable, OnlyTheFirst64InPoolOrderAreTracked) {
  cityworld::CityWorld world(64, 80);
  const game::RwV3d p = world.player->entity.placement.pos;
  std::vector<CVehicle*> cars;
  // Seventy cars on an 8 m grid, ten per row, all near the player. Only the first 64 in pool order
  // enter the table, so after the two passes 4000 ms apart car 63 has stood 4000 ms and car 64 has
  // no time.
  for (int i = 0; i < 70; ++i)
    cars.push_back(world.city.AddCar(
        130, {p.x + static_cast<float>(i % 10) * 8.0f, p.y + static_cast<float>(i / 10) * 8.0f, p.z}));
  city::TrackStandingVehicles(world.player);
  world.city.SetTimerMs(world.city.TimerMs() + 4000);
  city::TrackStandingVehicles(world.player);
  EXPECT_EQ(city::City().standingVehicles.count, 64);
  EXPECT_EQ(city::StandingTimeMs(cars[63]), 4000u);
  EXPECT_EQ(city::StandingTimeMs(cars[64]), 0u);

  // Without a player the table empties.
  city::TrackStandingVehicles(nullptr);
  EXPECT_EQ(city::City().standingVehicles.count, 0);
}

TEST_F(VehiclesAhead, CreepWithin03MetresKeepsTheClock) {
  struct Case {
    float creep;
    uint64_t expected;
  };
  // A 0.2 m creep keeps the clock running (2000 + 1000 ms), while 0.4 m restarts it, leaving only
  // the last 1000 ms.
  for (const Case c : {Case{0.2f, 3000}, Case{0.4f, 1000}}) {
    CVehicle* v = Vehicle(10.0f, 0.0f);
    StandFor(2000);
    Move(v, c.creep, 0.0f);
    StandFor(1000);
    EXPECT_EQ(city::StandingTimeMs(v), c.expected) << "creep " << c.creep;
    // The car is freed and the table refreshed, so the next case starts with no clock.
    world.city.FreeCar(v);
    Track();
  }
}

TEST_F(VehiclesAhead, MovingOrFarVehiclesHaveNoStandingTime) {
  // At 121 m the car is out of range, and at 0.6 m/s it counts as moving. At 0.4 m/s it still
  // stands, so only `slow` collects the 5000 ms.
  CVehicle* far = Vehicle(121.0f, 0.0f);
  CVehicle* moving = Vehicle(0.0f, 30.0f);
  SetVelocity(moving, 0.0f, 0.6f);
  CVehicle* slow = Vehicle(0.0f, 40.0f);
  SetVelocity(slow, 0.0f, 0.4f);
  StandFor(5000);
  EXPECT_EQ(city::StandingTimeMs(far), 0u);
  EXPECT_EQ(city::StandingTimeMs(moving), 0u);
  EXPECT_EQ(city::StandingTimeMs(slow), 5000u);

  // Speeding up past 0.5 m/s restarts the clock.
  SetVelocity(slow, 0.0f, 1.0f);
  Track();
  SetVelocity(slow, 0.0f, 0.0f);
  StandFor(700);
  EXPECT_EQ(city::StandingTimeMs(slow), 700u);
}

TEST_F(VehiclesAhead, HalfExtentsTakeOnlyBelievableBoxes) {
  struct Case {
    float boxX, boxY;
    float width, length;
  };
  // The box spans -x/2..x and -y..y/2, and each extent matches the larger bound of its axis. Each
  // axis is checked on its own: width 3 is refused, so width falls back to 1.1 while length 2.4 is
  // kept. Lengths 8 and 0.5 are refused for 2.5, and NaN is refused.
  const Case cases[] = {
      {1.0f, 2.4f, 1.0f, 2.4f}, {3.0f, 2.4f, 1.1f, 2.4f},   {0.2f, 8.0f, 1.1f, 2.5f},
      {kNaN, 0.5f, 1.1f, 2.5f}, {2.49f, 7.9f, 2.49f, 7.9f},
  };
  CVehicle* v = Vehicle(5.0f, 0.0f);
  for (const Case& c : cases) {
    sup.SetModelBox(130, {-c.boxX * 0.5f, -c.boxY, -1.0f}, {c.boxX, c.boxY * 0.5f, 1.0f});
    float w = 0.0f, l = 0.0f;
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, c.width) << c.boxX;
    EXPECT_FLOAT_EQ(l, c.length) << c.boxY;
  }
  // A model the table has no entry for, or no model at all.
  for (int16_t model : {int16_t(300), int16_t(-1)}) {
    // Model 300 has no table entry and -1 is no model; both give the defaults 1.1 and 2.5.
    v->entity.modelIndex = model;
    float w = 0.0f, l = 0.0f;
    city::VehicleHalfExtents(v, w, l);
    EXPECT_FLOAT_EQ(w, 1.1f);
    EXPECT_FLOAT_EQ(l, 2.5f);
  }
}

TEST_F(VehiclesAhead, RailedCarFollowsAStandingCarAPhysicsCarWeaves) {
  CVehicle* car = Vehicle(0.0f, 0.0f);
  CVehicle* parked = Vehicle(0.5f, 15.0f);
  StandFor(10000);

  CVehicle* found = nullptr;
  float ahead = 0.0f, lateral = 0.0f;
  bool standing = false;
  // The railed car follows the parked car 15 m ahead and 0.5 m aside. The cap uses a 10 m gap,
  // which is the ahead distance less 5, at speed 0. `standing` stays false.
  float cap = city::FindVehicleAhead(car, found, ahead, lateral, nullptr, &standing);
  EXPECT_EQ(found, parked);
  EXPECT_FLOAT_EQ(ahead, 15.0f);
  EXPECT_FLOAT_EQ(lateral, 0.5f);
  EXPECT_FLOAT_EQ(cap, city::FollowSpeedCap(10.0f, 0.0f));
  EXPECT_FALSE(standing);

  SetStatus(car, kEntityStatusPhysics);
  // A car in physics gets no cap from a standing vehicle. Instead `found` is null, `ahead` is 0
  // and `standing` is set, leaving it free to go round.
  cap = city::FindVehicleAhead(car, found, ahead, lateral, nullptr, &standing);
  EXPECT_EQ(cap, kInf);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(ahead, 0.0f);
  EXPECT_TRUE(standing);

  // The ignored vehicle counts for nothing.
  SetStatus(car, kEntityStatusSimple);
  standing = false;
  // With the parked car ignored, nothing else is ahead, so there is no cap.
  EXPECT_EQ(city::FindVehicleAhead(car, found, ahead, lateral, parked, &standing), kInf);
}

TEST_F(VehiclesAhead, LeaderSpeedAndTheCabsOwnSpeed) {
  CVehicle* car = Vehicle(0.0f, 0.0f);
  CVehicle* leader = Vehicle(0.0f, 20.0f);
  SetVelocity(leader, 0.0f, 6.0f);
  Track();
  CVehicle* found = nullptr;
  float ahead = 0.0f, lateral = 0.0f;
  // A leader 20 m ahead moving at 6 m/s gives a cap for a 15 m gap at 6 m/s.
  EXPECT_FLOAT_EQ(city::FindVehicleAhead(car, found, ahead, lateral, nullptr, nullptr),
                  city::FollowSpeedCap(15.0f, 6.0f));

  // A tracked cab brings its own (slower) speed along the car's heading.
  city::CabTrack& cabs = City().cabTrack;
  // Once the leader is a tracked cab, its entry's speed of 2 replaces its measured 6 m/s in the
  // cap.
  cabs.cabs[0] = {leader, 0, 0, 0, 0.0f, 1.0f, 2.0f, 0};
  cabs.count = 1;
  EXPECT_FLOAT_EQ(city::FindVehicleAhead(car, found, ahead, lateral, nullptr, nullptr),
                  city::FollowSpeedCap(15.0f, 2.0f));
}

TEST_F(VehiclesAhead, AtARightAngleJunctionTheFartherCarWaits) {
  struct Case {
    float a, b;  // how far each car is from the crossing point
    bool firstWaits, secondWaits;
  };
  // The first car comes from the south and the second from the east, heading west. The car farther
  // from the crossing waits, and on a tie the second one waits.
  for (const Case c : {Case{2.0f, 1.5f, true, false}, Case{1.5f, 2.0f, false, true}, Case{1.5f, 1.5f, false, true}}) {
    // The first heads north towards the crossing, the second west.
    CVehicle* first = Vehicle(0.0f, -c.a);
    CVehicle* second = Vehicle(c.b, 0.0f, -1.0f, 0.0f);
    Track();
    CVehicle* found = nullptr;
    float ahead = 0.0f, lateral = 0.0f;
    const float capFirst = city::FindVehicleAhead(first, found, ahead, lateral, nullptr, nullptr);
    const float capSecond = city::FindVehicleAhead(second, found, ahead, lateral, nullptr, nullptr);
    EXPECT_EQ(capFirst < kInf, c.firstWaits) << c.a << " " << c.b;
    EXPECT_EQ(capSecond < kInf, c.secondWaits) << c.a << " " << c.b;
    world.city.FreeCar(first);
    world.city.FreeCar(second);
  }
}

TEST_F(VehiclesAhead, ACrosserCapsOnlyWhenItWillBeFartherThanItsSpeed) {
  struct Case {
    float inOneSecond;
    bool caps;
  };
  // The crosser starts 10 m to the left and moves right at 10 m/s. At 8 m ahead it gives no cap,
  // but at 12 m it does: the cap uses the gap less 5 m, and `ahead`/`lateral` report where it is
  // now.
  for (const Case c : {Case{8.0f, false}, Case{12.0f, true}}) {
    CVehicle* car = Vehicle(0.0f, 0.0f);
    CVehicle* crosser = Vehicle(-10.0f, c.inOneSecond, 1.0f, 0.0f);
    SetVelocity(crosser, 10.0f, 0.0f);
    Track();
    CVehicle* found = nullptr;
    float ahead = 0.0f, lateral = 0.0f;
    const float cap = city::FindVehicleAhead(car, found, ahead, lateral, nullptr, nullptr);
    if (c.caps) {
      EXPECT_FLOAT_EQ(cap, city::FollowSpeedCap(c.inOneSecond - 5.0f, 0.0f));
      EXPECT_EQ(found, crosser);
      EXPECT_FLOAT_EQ(ahead, c.inOneSecond) << "the crosser's present ahead";
      EXPECT_FLOAT_EQ(lateral, -10.0f);
    } else {
      EXPECT_EQ(cap, kInf);
      EXPECT_EQ(found, nullptr);
    }
    world.city.FreeCar(car);
    world.city.FreeCar(crosser);
  }
}

TEST_F(VehiclesAhead, NothingWithoutAPoolOrOutOfReach) {
  CVehicle* car = Vehicle(0.0f, 0.0f);
  Vehicle(0.0f, 61.0f);
  CVehicle* above = Vehicle(0.0f, 10.0f);
  above->entity.placement.pos.z += 3.5f;
  CVehicle* hidden = Vehicle(0.0f, 20.0f);
  hidden->entity.flags51 = 0;
  hidden->entity.flags52 = 0;
  Track();
  CVehicle* found = nullptr;
  float ahead = 1.0f, lateral = 1.0f;
  // The car 61 m ahead is out of reach, one 3.5 m above is ignored, and one with its flags cleared
  // is skipped, so there is no cap.
  EXPECT_EQ(city::FindVehicleAhead(car, found, ahead, lateral, nullptr, nullptr), kInf);
  world.city.RemovePool();
  // Without a vehicle pool the result is still no cap, and `ahead`/`lateral`, which started at 1,
  // are reset to 0.
  EXPECT_EQ(city::FindVehicleAhead(car, found, ahead, lateral, nullptr, nullptr), kInf);
  EXPECT_EQ(ahead, 0.0f);
  EXPECT_EQ(lateral, 0.0f);
}

}  // namespace
