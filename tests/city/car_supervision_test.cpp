// The supervision after each control step of a city car: the follow cap
// and the cruise byte, re-railing a car left standing alone, the backward
// report, the weave round a standing car, holding beside a moving cab and
// leaving the street for a cab that waits behind; with the shared geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "city/car_supervision.h"
#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "tests/city/city_supervision_fixture.h"

namespace {

using citytest::SupervisionFixture;
using CarSupervision = SupervisionFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The cap is 0 for a gap of 3 or less and for a negative, NaN or infinite gap. A NaN or negative
// speed counts as 0: gap 11 gives sqrt(8 * (11 - 3)) = 8. Gap 30 at speed 10 gives sqrt(100 + 8 *
// 27). Gap 8 at speed 10 gives 50/9.
TEST(CarSupervisionGeometry, FollowSpeedCap) {
  struct Case {
    float gap, speed, cap;
  };
  const Case cases[] = {
      {3.0f, 0.0f, 0.0f},          {3.0f, 30.0f, 0.0f},
      {-4.0f, 5.0f, 0.0f},         {kNaN, 5.0f, 0.0f},
      {kInf, 5.0f, 0.0f},          {11.0f, 0.0f, 8.0f},
      {8.0f, 10.0f, 50.0f / 9.0f}, {11.0f, kNaN, 8.0f},
      {11.0f, -4.0f, 8.0f},        {30.0f, 10.0f, std::sqrt(100.0f + 8.0f * 27.0f)},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(city::FollowSpeedCap(c.gap, c.speed), c.cap, 1e-4f) << c.gap << " " << c.speed;
}

TEST(CarSupervisionGeometry, FollowCorridorAndLeavingTheStreet) {
  // The first argument must be above 0 and at most 45. The third may fall to -0.4 but not to -0.5.
  // With width 1.0, the second may reach 2.09 but not 2.1, and a NaN second argument fails.
  EXPECT_TRUE(city::IsInFollowCorridor(45.0f, 2.09f, -0.4f, 1.0f));
  EXPECT_FALSE(city::IsInFollowCorridor(45.1f, 0.0f, 1.0f, 1.0f));
  EXPECT_FALSE(city::IsInFollowCorridor(0.0f, 0.0f, 1.0f, 1.0f));
  EXPECT_FALSE(city::IsInFollowCorridor(10.0f, 0.0f, -0.5f, 1.0f));
  EXPECT_FALSE(city::IsInFollowCorridor(10.0f, 2.1f, 1.0f, 1.0f));
  EXPECT_TRUE(city::IsInFollowCorridor(10.0f, 2.1f, 1.0f, kNaN)) << "an unknown width counts as 1.1";
  EXPECT_FALSE(city::IsInFollowCorridor(10.0f, kNaN, 1.0f, 1.0f));

  // The first two arguments must reach 8000 and 5000. The third must be finite and above 30.25.
  // The first flag must be true and the second false.
  EXPECT_TRUE(city::ShouldLeaveStreet(8000, 5000, 30.26f, true, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(7999, 5000, 100.0f, true, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(8000, 4999, 100.0f, true, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(8000, 5000, 30.25f, true, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(8000, 5000, kInf, true, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(8000, 5000, 100.0f, false, false));
  EXPECT_FALSE(city::ShouldLeaveStreet(8000, 5000, 100.0f, true, true));
}

TEST(CarSupervisionGeometry, LaneFrame) {
  // The other 2 m behind and 2 m to the right of a reference heading north.
  city::LaneFrame f = city::ComputeLaneFrame(0, 0, 0, 3, 4.0f, 2, -2, 0, 1, 1.0f);
  ASSERT_TRUE(f.valid);
  EXPECT_FLOAT_EQ(f.ahead, -2.0f);
  EXPECT_FLOAT_EQ(f.lateral, 2.0f);
  EXPECT_FLOAT_EQ(f.headingDot, 1.0f);
  EXPECT_FLOAT_EQ(f.closingSpeed, 3.0f);
  // Heading the other way: measured along the reference's own heading.
  f = city::ComputeLaneFrame(0, 0, 0, 1, 0.0f, -1, 5, 0, -1, 0.0f);
  EXPECT_FLOAT_EQ(f.ahead, 5.0f);
  EXPECT_FLOAT_EQ(f.lateral, -1.0f);
  EXPECT_FLOAT_EQ(f.headingDot, -1.0f);
  // A heading shorter than 0.0005, a NaN speed or an infinite component makes the frame invalid.
  EXPECT_FALSE(city::ComputeLaneFrame(0, 0, 0.0005f, 0, 1, 1, 1, 0, 1, 1).valid);
  EXPECT_FALSE(city::ComputeLaneFrame(0, 0, 0, 1, kNaN, 1, 1, 0, 1, 1).valid);
  EXPECT_FALSE(city::ComputeLaneFrame(0, 0, 0, 1, 1, 1, 1, kInf, 1, 1).valid);
}

TEST_F(CarSupervision, AFreeCarKeepsItsCruiseAndAQueueCapsIt) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  city::CitySlot& slot = Slot(0);
  city::SuperviseCityCar(0, slot, car);
  // A followCap of -1 marks that no cap applies.
  EXPECT_EQ(car->cruiseSpeed, 12) << "nothing ahead: the cap is infinite and the byte keeps the car's own cruise";
  EXPECT_EQ(slot.cruiseSpeed, 12);
  EXPECT_EQ(slot.followCap, -1);

  // A car standing 12 m ahead: the gap of 7 m allows sqrt(32) m/s.
  CVehicle* leader = Vehicle(0.0f, 22.0f);
  Track();
  city::SuperviseCityCar(0, slot, car);
  // sqrt(32) ≈ 5.66 is stored as the byte 5, not rounded up to 6.
  EXPECT_EQ(car->cruiseSpeed, 5);
  EXPECT_EQ(slot.followCap, 5);
  city::SuperviseCityCar(0, slot, car);
  EXPECT_EQ(City().counters.followHolds, 1u) << "one hold per queue stop";

  // Track is called after each change to the vehicles around, before supervision looks again.
  world.city.FreeCar(leader);
  Track();
  city::SuperviseCityCar(0, slot, car);
  EXPECT_EQ(car->cruiseSpeed, 12);
  EXPECT_EQ(slot.followCap, -1);

  // A car that is neither on its rails nor in physics is left alone.
  SetStatus(car, kEntityStatusWrecked);
  car->cruiseSpeed = 7;
  city::SuperviseCityCar(0, slot, car);
  EXPECT_EQ(car->cruiseSpeed, 7);
}

TEST_F(CarSupervision, ReRailsOnlyAStillUprightCarAloneInPhysics) {
  struct Case {
    const char* what;
    float neighbour;  // metres to another vehicle; 0 for none
    float upZ;
    bool released;
    int32_t passState;
    bool reRails;
  };
  const Case cases[] = {
      {"alone", 0.0f, 1.0f, false, 0, true},          {"company at 4.9 m", 4.9f, 1.0f, false, 0, false},
      {"company at 5 m", 5.0f, 1.0f, false, 0, true}, {"tilted", 0.0f, 0.94f, false, 0, false},
      {"released", 0.0f, 1.0f, true, 0, false},       {"passing", 0.0f, 1.0f, false, 1, false},
  };
  world.city.WriteRailCode();
  int i = 0;
  for (const Case& c : cases) {
    // Cases are placed 100 m apart, so no case's car counts as company for another.
    const float x = 100.0f * static_cast<float>(i) - 250.0f;
    CVehicle* car = PlaceCar(i, Near(x, 30.0f));
    SetStatus(car, kEntityStatusPhysics);
    car->entity.placement.at.z = c.upZ;
    if (c.neighbour > 0.0f) Vehicle(x + c.neighbour, 30.0f);
    city::CitySlot& slot = Slot(i);
    slot.released = c.released;
    slot.passState = c.passState;
    const size_t joins = world.city.joins.size();
    city::SuperviseCityCar(i, slot, car);
    AdvanceGame(1000);
    // A car in physics ends its pass within the step, after the re-rail
    // check: the episode is running again at each check here.
    slot.passState = c.passState;
    city::SuperviseCityCar(i, slot, car);
    // After 1000 ms standing, no re-rail has happened; one follows at 1500 ms, only in the cases
    // marked reRails.
    EXPECT_EQ(world.city.joins.size(), joins) << c.what << ": still only 1 s";
    AdvanceGame(500);
    slot.passState = c.passState;
    city::SuperviseCityCar(i, slot, car);
    EXPECT_EQ(world.city.joins.size(), joins + (c.reRails ? 1u : 0u)) << c.what;
    ++i;
    AdvanceGame(10000);
  }

  // Checked at most every 500 ms.
  CVehicle* car = PlaceCar(11, Near(400.0f, 0.0f));
  SetStatus(car, kEntityStatusPhysics);
  city::CitySlot& slot = Slot(11);
  // The car has already been slow for 5 s, so every check qualifies. Steps at 0 to 900 ms in 100
  // ms strides allow checks at 0 and 500 ms only, giving two re-rails.
  slot.slowSince = GameMs() - 5000;
  const size_t joins = world.city.joins.size();
  for (int step = 0; step < 10; ++step) {
    city::SuperviseCityCar(11, slot, car);
    AdvanceGame(100);
  }
  EXPECT_EQ(world.city.joins.size(), joins + 2u);
}

TEST_F(CarSupervision, OneBackwardLinePerRunBack) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  city::CitySlot& slot = Slot(0);
  const auto step = [&](float along) {
    SetVelocity(car, 0.0f, along);
    city::SuperviseCityCar(0, slot, car);
    AdvanceGame(20);
  };
  // Four steps of one backward run give a single line.
  for (int k = 0; k < 4; ++k) step(-1.2f);
  EXPECT_EQ(LogCount("City car moving backwards slot=0 model=130 status=2 along=-1.2"), 1u);
  // A step at -0.9 ends the run, so the next -1.2 step starts a second run and a second line.
  step(-0.9f);
  step(-1.2f);
  EXPECT_EQ(LogCount("City car moving backwards slot=0"), 2u);
  EXPECT_EQ(City().counters.backwardMoves, 2u);
  EXPECT_EQ(City().counters.cityReversing, 2u);

  // A guarded reverse backs up on purpose.
  step(0.0f);
  SetStatus(car, kEntityStatusPhysics);
  slot.guard.reverseState = 1;
  slot.guard.reverseStart = GameMs();
  slot.reverseStartPosition = {car->entity.placement.pos.x, car->entity.placement.pos.y, 0.0f};
  step(-1.2f);
  step(-1.2f);
  EXPECT_EQ(slot.guard.reverseState, 1);
  // While reverseState stays 1 with a recorded start, backing up is neither logged nor counted.
  EXPECT_EQ(City().counters.backwardMoves, 2u);
}

TEST_F(CarSupervision, AWeaveLastsFourSecondsWithOneLine) {
  CVehicle* car = PlaceCar(0, Near(0.0f, 10.0f));
  SetStatus(car, kEntityStatusPhysics);
  city::CitySlot& slot = Slot(0);
  // The standing car is 14 m ahead and has stood for 3 s when the car first looks.
  CVehicle* standing = Vehicle(0.0f, 24.0f);
  StandFor(3000);
  city::SuperviseCityCar(0, slot, car);
  EXPECT_EQ(slot.weaveUntil, GameMs() + 4000u);
  EXPECT_EQ(car->drivingStyle, 2);
  EXPECT_EQ(car->cruiseSpeed, 12) << "a car in physics gets no cap from a parked car";
  AdvanceGame(1000);
  Track();
  city::SuperviseCityCar(0, slot, car);
  // Each step that still sees the standing car pushes weaveUntil to 4 s past that step, without a
  // new line or count.
  EXPECT_EQ(slot.weaveUntil, GameMs() + 4000u);
  EXPECT_EQ(LogCount("City car weaves round a standing car (AVOID_CARS) slot=0 model=130"), 1u);
  EXPECT_EQ(City().counters.avoidWeaves, 1u);

  // Gone: the weave runs out 4 s after the last step that saw it; a new
  // standing car after that is a new weave.
  world.city.FreeCar(standing);
  Track();
  const uint64_t until = slot.weaveUntil;
  AdvanceGame(3900);
  city::SuperviseCityCar(0, slot, car);
  // At 3900 ms after the last sighting, the weave is still running and unchanged.
  EXPECT_EQ(slot.weaveUntil, until);
  AdvanceGame(100);
  Vehicle(0.0f, 24.0f);
  StandFor(3000);
  city::SuperviseCityCar(0, slot, car);
  // At 4000 ms the old weave has ended, so the new standing car counts as a second weave.
  EXPECT_EQ(City().counters.avoidWeaves, 2u);
}

TEST_F(CarSupervision, HoldsBesideAMovingCab) {
  struct Case {
    float behind, aside;
    bool held;
  };
  int i = 0;
  for (const Case c : {Case{2.0f, 2.0f, true}, Case{7.0f, 2.0f, false}, Case{2.0f, 5.0f, false}}) {
    // Cases are 60 m apart so each car meets only its own cab.
    const float x = 60.0f * static_cast<float>(i) - 60.0f;
    CVehicle* car = PlaceCar(i, Near(x + c.aside, 20.0f - c.behind));
    const game::RwV3d cab = Near(x, 20.0f);
    City().cabTrack.cabs[0] = {nullptr, cab.x, cab.y, cab.z, 0.0f, 1.0f, 3.0f, 0};
    City().cabTrack.count = 1;
    city::CitySlot& slot = Slot(i);
    city::SuperviseCityCar(i, slot, car);
    // Two supervisions of the same stop give one line and one count (checked below).
    city::SuperviseCityCar(i, slot, car);
    EXPECT_EQ(car->cruiseSpeed, c.held ? 0 : 12) << c.behind << " " << c.aside;
    EXPECT_EQ(slot.holdingByCab, c.held);
    ++i;
  }
  // The offsets are measured in the cab's frame: 2 m behind is ahead=-2 and 2 m to the right is
  // lateral=2.
  EXPECT_EQ(LogCount("City car holds next to the cab slot=0 model=130 status=2 ahead=-2.000000 lateral=2.000000"), 1u);
  EXPECT_EQ(LogCount("City car holds next to the cab"), 1u);
  EXPECT_EQ(City().counters.cabHolds, 1u);
}

TEST_F(CarSupervision, ACarInFrontOfAWaitingCabLeavesOrStays) {
  struct Case {
    bool onScreen;
    uint8_t status;
    const char* line;  // nullptr: it leaves
  };
  const Case cases[] = {
      {false, kEntityStatusPhysics, nullptr},
      {true, kEntityStatusPhysics, "City car waits in front of a waiting cab and stays (v4.16: in view) slot=1"},
      {false, kEntityStatusSimple, "City car waits in front of a waiting cab and stays (v4.16: on its rails) slot=2"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const float x = 60.0f * static_cast<float>(i) - 60.0f;
    CVehicle* car = PlaceCar(i, Near(x, 40.0f));
    SetStatus(car, c.status);
    world.city.SetOnScreen(car, c.onScreen);
    const game::RwV3d cab = Near(x, 20.0f);
    City().cabTrack.cabs[0] = {nullptr, cab.x, cab.y, cab.z, 0.0f, 1.0f, 0.0f, 6000};
    City().cabTrack.count = 1;
    city::CitySlot& slot = Slot(i);
    city::SuperviseCityCar(i, slot, car);
    // The cab already reports 6000 ms waiting. After 7999 ms the car still stays, and at 8000 ms
    // the decision is made, matching the 8000 bound of ShouldLeaveStreet.
    AdvanceGame(7999);
    city::SuperviseCityCar(i, slot, car);
    EXPECT_FALSE(slot.held);
    AdvanceGame(1);
    for (int k = 0; k < 3; ++k) {
      city::SuperviseCityCar(i, slot, car);
      AdvanceGame(100);
    }
    // held ends true only for the car that leaves; both cars that stay are logged once per stop.
    EXPECT_EQ(slot.held, c.line == nullptr) << i;
    if (c.line) {
      EXPECT_EQ(LogCount(c.line), 1u) << "once per stop";
    }
    ++i;
  }
  EXPECT_EQ(LogCount("City car blocks a waiting cab: leaves the street slot=0 model=130 status=3 ahead=20.000000 "
                     "lateral=0.000000 cabWaitingMs=6000"),
            1u);
  EXPECT_EQ(City().counters.cabWaitGiveups, 1u);
  EXPECT_EQ(City().counters.cabWaitSpared, 2u);
}

}  // namespace
