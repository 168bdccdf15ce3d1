// City cars and the cab behind them: which cabs are tracked and how fast
// they go, which cab a car yields to (a car waiting behind a parked one
// too) and when the yield ends, the kerb and the cruise while pulling over,
// and the offset laid onto the car and taken off again.
#include "city/cab_yield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "city/parked_pass.h"
#include "city/state.h"
#include "game/addresses.h"
#include "tests/support/doubles/city_yield_game.h"
#include "tests/city/city_yield_fixture.h"

namespace {

using citytest::YieldFixture;

// Adds a car in slot 0, helpers that write path links, and Step, which runs one control step in
// the same order as the dispatch.
struct CabYield : YieldFixture {
  // Set by Scene; a case that frees the car must call Scene again before the next Step.
  CVehicle* car = nullptr;

  // The car 30 m north of the player heading north in slot 0.
  void Scene(float carSpeed = 0.0f) {
    car = SlotCar(0, 0.0f, 30.0f);
    SetVelocity(car, 0.0f, carSpeed);
  }
  // Link `index` at the car's x, `dy` north of the player, heading (hx, hy),
  // one lane each way.
  void WriteLink(int32_t index, float dy, int8_t hx, int8_t hy) {
    const game::RwV3d at = Near(0.0f, dy);
    // Link coordinates are 16-bit signed eighths of a metre, written low byte first. For example,
    // 12.5 m becomes 100, and -1.0 m becomes -8, stored through int16 as 0xFFF8.
    const auto x = static_cast<uint16_t>(static_cast<int16_t>(at.x * 8.0f));
    const auto y = static_cast<uint16_t>(static_cast<int16_t>(at.y * 8.0f));
    // Link records sit 12 bytes apart; this writes the first nine bytes of record `index`.
    world.game().Write(game::En10(game::Sym::CarPathLinks) + static_cast<uintptr_t>(index) * 12,
                       {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8), 1, 0, uint8_t(hx), uint8_t(hy),
                        0x09});
  }
  // The car on a one-lane street: its next link straight on, or round a
  // bend to the east.
  void OnStreet(bool straight) {
    // Link 1 is at the car and link 2 is 50 m further north; a heading of (0, 100) points north
    // and (100, 0) points east.
    WriteLink(1, 30.0f, 0, 100);
    WriteLink(2, 80.0f, straight ? 0 : 100, straight ? 100 : 0);
    car->currentLink = 1;
    car->nextLink = 2;
    car->currentDirection = 1;
    car->nextDirection = 1;
  }
  // One control step as the dispatch makes it, `ms` after the last.
  void Step(uint32_t ms = 100) {
    // The drop comes first so that YieldToCab lays a fresh offset onto an unshifted placement.
    // AShiftAndItsDropRestore shows the drop restores the matrix byte for byte.
    city::DropStaleYieldOffset(Slot(0), car);
    AdvanceGame(ms);
    // TrackCabs runs after the clock advances, so its samples see the elapsed time that speeds are
    // computed from.
    TrackCabs();
    city::YieldToCab(0, Slot(0), car, car->currentLink, car->currentNode);
  }
  size_t YieldLines(const char* prefix) const { return LogCount(prefix); }
};

TEST_F(CabYield, OnlyDriverlessCabsNearThePlayerAreTrackedFourAtMost) {
  // Added first and 149 m away, inside the range, so it becomes cabs[0], while the cab at 151 m is
  // out of range. Of the four cabs at 20 m, only x = 0, 1 and 2 fit under the cap of four.
  Cab(0.0f, 149.0f, 5.0f);
  CVehicle* driven = Cab(0.0f, 10.0f, 5.0f);
  driven->driver.set(world.player);
  Car(0.0f, 12.0f);  // not a cab
  Cab(0.0f, 151.0f, 5.0f);
  CVehicle* hidden = Cab(0.0f, 14.0f, 5.0f);
  hidden->entity.flags51 = 0;
  hidden->entity.flags52 = 0;
  for (int k = 0; k < 4; ++k) Cab(static_cast<float>(k), 20.0f, 5.0f);
  TrackCabs();
  const city::CabTrack& cabs = City().cabTrack;
  EXPECT_EQ(cabs.count, 4);
  EXPECT_FLOAT_EQ(cabs.cabs[0].y, Near(0.0f, 149.0f).y);
  EXPECT_FLOAT_EQ(cabs.cabs[3].x, Near(2.0f).x) << "the fifth qualifying cab is left out";
  EXPECT_EQ(City().counters.cabsSeenMax, 4u);
  // A null argument empties the track, but cabsSeenMax keeps its high-water mark.
  city::TrackCabs(nullptr);
  EXPECT_EQ(City().cabTrack.count, 0);
  EXPECT_EQ(City().counters.cabsSeenMax, 4u);
}

TEST_F(CabYield, SamplesGiveSpeedOnlyFrom100To500Ms) {
  struct Case {
    uint32_t ms;
    float speed;
  };
  // The cab's own move speed says nothing; it moves 1 m between frames.
  for (const Case c : {Case{99, 0.0f}, Case{100, 10.0f}, Case{200, 5.0f}, Case{500, 2.0f}, Case{501, 0.0f}}) {
    CVehicle* cab = Cab(0.0f, 20.0f, 0.0f);
    TrackCabs();
    Move(cab, 0.0f, 1.0f);
    AdvanceGame(c.ms);
    TrackCabs();
    EXPECT_NEAR(City().cabTrack.cabs[0].speed, c.speed, 1e-4f) << c.ms;
    if (c.ms == 99) {
      EXPECT_FLOAT_EQ(City().cabSamples.samples[0].y, Near(0.0f, 20.0f).y) << "kept unchanged";
    }
    if (c.speed > 0.0f) {
      EXPECT_FLOAT_EQ(City().cabTrack.cabs[0].headingY, 1.0f) << c.ms;
    }
    // Freeing and retracking leaves the track empty, so the next case's cab is cabs[0].
    world.city.FreeCar(cab);
    TrackCabs();
  }
}

TEST_F(CabYield, AStandingCabCountsItsWaitingTime) {
  CVehicle* cab = Cab(0.0f, 20.0f, 0.0f, 1.0f, 0.0f);
  TrackCabs();
  AdvanceGame(2000);
  TrackCabs();
  // 2000 ms standing counts up to 2000; moving for 50 ms resets it to 0.
  EXPECT_EQ(City().cabTrack.cabs[0].waiting, 2000u);
  EXPECT_FLOAT_EQ(City().cabTrack.cabs[0].headingX, 1.0f) << "standing: the heading is its forward axis";
  SetVelocity(cab, 0.0f, 2.0f);
  AdvanceGame(50);
  TrackCabs();
  EXPECT_EQ(City().cabTrack.cabs[0].waiting, 0u);
}

TEST_F(CabYield, AYieldStartsForACabFrom4To40MetresBehind) {
  struct Case {
    float behind;
    bool starts;
  };
  // The car is at 30 m and the cab at 30 - behind, so 4.0 and 40.0 m both start a yield: both
  // limits are inclusive.
  for (const Case c : {Case{3.9f, false}, Case{4.0f, true}, Case{40.0f, true}, Case{40.1f, false}}) {
    Scene();
    CVehicle* cab = Cab(0.0f, 30.0f - c.behind, 10.0f);
    Step();
    EXPECT_EQ(Slot(0).yieldMode != 0, c.starts) << c.behind;
    if (c.starts) {
      EXPECT_EQ(Slot(0).yieldCab, cab);
      EXPECT_EQ(Slot(0).yieldMode, 2) << "side +1 without lanes: pull over";
    }
    // Clearing the slot and freeing both vehicles lets each case start clean.
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(cab);
  }
  // Only the 4.0 m case logs ahead=4, so exactly one line matches.
  EXPECT_EQ(YieldLines("City yield: car pulls over for the cab lanes=0 lane=0 slot=0 model=130 ahead=4.000000 "
                       "lateral=0.000000 cabSpeed=10.000000 carSpeed=0.000000"),
            1u);
}

TEST_F(CabYield, TheNearestCabWinsAndOnATieTheEarlierRecord) {
  Scene();
  CVehicle* first = Cab(-0.5f, 20.0f, 10.0f);
  // Both cabs are 10 m behind at mirrored lateral offsets, so the distances tie and the one
  // tracked first wins.
  Cab(0.5f, 20.0f, 10.0f);
  Step();
  EXPECT_EQ(Slot(0).yieldCab, first);

  Slot(0) = city::CitySlot{};
  // Only 8 m behind, nearer than the other two, so it takes over once the slot is cleared.
  CVehicle* nearer = Cab(0.0f, 22.0f, 10.0f);
  Step();
  EXPECT_EQ(Slot(0).yieldCab, nearer);
}

// A car waiting behind a parked one makes way for a cab coming up behind:
// the yield starts, and the supervision that follows in the same control
// step ends the wait for it.
TEST_F(CabYield, ACarWaitingBehindAParkedOneMakesWayAndItsWaitEnds) {
  Scene();
  CVehicle* parked = Car(0.0f, 50.0f, 0.0f, 1.0f, kEntityStatusPhysics);
  StandFor(3000);
  // Leaves the car waiting in pass state 1, which still allows a yield.
  city::HandleParkedObstacle(0, Slot(0), car, parked, 20.0f, 0.0f);
  ASSERT_EQ(Slot(0).passState, 1) << "15 m of gap: too far to pass yet";
  Cab(0.0f, 20.0f, 10.0f);
  Step();
  EXPECT_EQ(Slot(0).yieldMode, 2) << "side +1 without lanes: pull over";
  EXPECT_EQ(YieldLines("City yield: car pulls over for the cab lanes=0 lane=0 slot=0 model=130 ahead=10.000000 "), 1u);
  // A call with no obstacle during the yield returns infinity, clears the wait and logs it with
  // the cab-yield reason; waitedMs counts the single 100 ms Step.
  EXPECT_EQ(city::HandleParkedObstacle(0, Slot(0), car, nullptr, 20.0f, 0.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(Slot(0).passState, 0);
  EXPECT_EQ(Slot(0).obstacle, nullptr);
  EXPECT_EQ(YieldLines("City car pass ended (cab yield) slot=0 model=130 offset=0.000000 waitedMs=100"), 1u);
}

// While it waits, an offset left from an earlier yield runs back once no
// cab is behind.
TEST_F(CabYield, AWaitingCarsLeftoverOffsetRunsBack) {
  Scene(5.0f);
  // A waiting car with an offset left over and no cab: after two steps the target is 0 and the
  // offset has started to shrink.
  Slot(0).passState = 1;
  Slot(0).yieldOffset = 1.0f;
  Slot(0).targetOffset = 1.0f;
  Step();
  Step();
  EXPECT_EQ(Slot(0).targetOffset, 0.0f);
  EXPECT_LT(Slot(0).yieldOffset, 1.0f);
}

TEST_F(CabYield, NoYieldWhilePassingAndASideMinusOneCarCannotMoveAside) {
  Scene();
  Cab(-1.0f, 20.0f, 10.0f);  // the car stands 1 m right of the cab's path
  // Pass state 2 blocks any yield.
  Slot(0).passState = 2;
  Step();
  EXPECT_EQ(Slot(0).yieldMode, 0);
  Slot(0).passState = 0;
  // Freeing and retracking leaves only the second cab, which is placed on the other side.
  world.city.FreeCar(City().cabTrack.cabs[0].vehicle);
  TrackCabs();
  Cab(1.0f, 20.0f, 10.0f);  // 1 m left of it
  Step();
  // Side -1 gives mode 4, is counted in yieldsNoRoom and logged once.
  EXPECT_EQ(Slot(0).yieldMode, 4);
  EXPECT_EQ(Slot(0).yieldSide, -1);
  EXPECT_EQ(City().counters.yieldsNoRoom, 1u);
  EXPECT_EQ(YieldLines("City yield: car cannot move aside for the cab"), 1u);
}

TEST_F(CabYield, AStoppedCabKeepsTheYieldForTheGraceOnly) {
  Scene();
  car->cruiseSpeed = 14;
  CVehicle* cab = Cab(0.0f, 20.0f, 10.0f);
  Step();
  ASSERT_EQ(Slot(0).yieldMode, 2);
  SetVelocity(cab, 0.0f, 0.0f);
  // Three 1000 ms steps total 3000 ms, which is still inside the grace; the 1 ms step after them
  // ends the yield.
  Step(1000);
  Step(1000);
  Step(1000);
  EXPECT_EQ(Slot(0).yieldMode, 2) << "3000 ms: still the grace";
  Step(1);
  EXPECT_EQ(Slot(0).yieldMode, 0);
  EXPECT_EQ(YieldLines("City yield ended (cab not behind) mode=pull over slot=0 model=130 offset=0.000000"), 1u);
  EXPECT_EQ(City().counters.yieldEnds, 1u);
  // Ending restores the cruise saved at the start and resets cruiseBeforeYield to -1.
  EXPECT_EQ(car->cruiseSpeed, 14) << "the cruise before the yield is back";
  EXPECT_EQ(Slot(0).yieldCab, nullptr);
  EXPECT_EQ(Slot(0).cruiseBeforeYield, -1);
}

TEST_F(CabYield, AYieldEndsAfter20SecondsEvenWithTheCabBehind) {
  Scene();
  Cab(0.0f, 20.0f, 10.0f);
  Step();
  ASSERT_EQ(Slot(0).yieldMode, 2);
  // 200 steps of 100 ms make 20000 ms with the yield still on, so the limit is inclusive.
  for (int i = 0; i < 200; ++i) Step(100);
  EXPECT_EQ(Slot(0).yieldMode, 2) << "20 000 ms";
  Step(1);
  EXPECT_EQ(Slot(0).yieldMode, 0);
  EXPECT_EQ(YieldLines("City yield ended (timeout)"), 1u);
}

TEST_F(CabYield, OtherEndsOfAYield) {
  struct Case {
    const char* reason;
    void (*act)(CabYield&, CVehicle* cab);
  };
  const Case cases[] = {
      {"cab gone", [](CabYield& t, CVehicle* cab) { t.world.city.FreeCar(cab); }},
      {"cab gone", [](CabYield& t, CVehicle* cab) { cab->driver.set(t.world.player); }},
      {"cab passed", [](CabYield&, CVehicle* cab) { Move(cab, 0.0f, 18.1f); }},
      {"physics", [](CabYield& t, CVehicle*) { SetStatus(t.car, kEntityStatusPhysics); }},
  };
  for (const Case& c : cases) {
    Scene();
    CVehicle* cab = Cab(0.0f, 20.0f, 10.0f);
    Step();
    ASSERT_EQ(Slot(0).yieldMode, 2) << c.reason;
    Slot(0).yieldOffset = 0.5f;
    const std::string line = std::string("City yield ended (") + c.reason + ") mode=pull over slot=0 model=130";
    // "cab gone" is used twice, so the count is compared against its value before the act.
    const size_t before = YieldLines(line.c_str());
    c.act(*this, cab);
    Step();
    EXPECT_EQ(Slot(0).yieldMode, 0) << c.reason;
    EXPECT_EQ(YieldLines(line.c_str()), before + 1) << c.reason;
    if (c.reason == std::string("physics")) {
      EXPECT_EQ(Slot(0).yieldOffset, 0.0f);
    }
    city::DropStaleYieldOffset(Slot(0), car);
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(cab);
  }
}

TEST_F(CabYield, PullingOverAtTheKerbStepsTheOffsetAndTheCruise) {
  struct Case {
    float carSpeed;
    float step;  // per 0.1 s
  };
  // Per 0.1 s the offset moves 0.025 for a standing car and 0.16 for one at 10 m/s.
  for (const Case c : {Case{0.0f, 0.025f}, Case{10.0f, 0.16f}}) {
    Scene(c.carSpeed);
    OnStreet(true);
    car->cruiseSpeed = 12;
    CVehicle* cab = Cab(0.0f, 20.0f, 15.0f);
    Step();
    ASSERT_EQ(Slot(0).yieldMode, 2) << c.carSpeed;
    // The first Step starts the yield at the 2.8 m kerb target, but no time has passed yet, so the
    // offset is still 0.
    EXPECT_FLOAT_EQ(Slot(0).targetOffset, 2.8f);
    EXPECT_EQ(Slot(0).yieldOffset, 0.0f) << "no step before: no time";
    Step(100);
    EXPECT_NEAR(Slot(0).yieldOffset, c.step, 1e-6f) << c.carSpeed;
    Step(250);
    // 250 ms counts as 0.1 s, so the offset reaches 2 × step rather than 3.5 × step.
    EXPECT_NEAR(Slot(0).yieldOffset, 2.0f * c.step, 1e-6f) << "a long step counts 0.1 s";
    Slot(0) = city::CitySlot{};
    city::DropStaleYieldOffset(Slot(0), car);
    world.city.FreeCar(car);
    world.city.FreeCar(cab);
  }
  // One kerb pull-over is counted per case.
  EXPECT_EQ(City().counters.yieldsKerb, 2u);
  EXPECT_EQ(YieldLines("City yield: car pull over for the cab offset=2.800000 slot=0 model=130"), 2u);
}

TEST_F(CabYield, TheCruiseStepsOneUnitPer120MsAndDropsTo5WhenOut) {
  Scene(10.0f);
  OnStreet(true);
  car->cruiseSpeed = 8;
  Cab(0.0f, 20.0f, 15.0f);
  Step();
  ASSERT_EQ(Slot(0).yieldMode, 2);
  EXPECT_EQ(Slot(0).cruiseBeforeYield, 8);
  Slot(0).yieldOffset = 1.5f;
  Slot(0).targetOffset = 1.5f;
  // 119 ms leaves the slot cruise at -1; at 120 ms it takes the car's 8 and lowers it to 7.
  Step(119);
  EXPECT_EQ(Slot(0).cruiseSpeed, -1) << "not yet 120 ms";
  Step(1);
  EXPECT_EQ(Slot(0).cruiseSpeed, 7) << "taken from the car, one unit down";
  Step(120);
  Step(120);
  Step(120);
  Step(120);
  // Four more 120 ms steps bring it to 5, and one step after that it stays at 5.
  EXPECT_EQ(Slot(0).cruiseSpeed, 5);
  Step(120);
  EXPECT_EQ(Slot(0).cruiseSpeed, 5);
}

TEST_F(CabYield, NoRoomAtTheKerbOnlyOnAStraight) {
  for (const bool straight : {true, false}) {
    Scene();
    OnStreet(straight);
    // The solid area blocks the kerb. On the straight the car gets mode 4 and one no-room count;
    // in the bend it still pulls over as mode 2. Either way the target offset is 0.
    solids = {Area(2.0f, 20.0f, 4.0f, 45.0f)};
    CVehicle* cab = Cab(0.0f, 20.0f, 10.0f);
    Step();
    EXPECT_EQ(Slot(0).yieldMode, straight ? 4 : 2) << straight;
    EXPECT_EQ(Slot(0).targetOffset, 0.0f);
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(cab);
  }
  EXPECT_EQ(City().counters.yieldsNoRoom, 1u);
  EXPECT_EQ(YieldLines("City yield: no room at the kerb slot=0 model=130"), 1u);
}

TEST_F(CabYield, InABendTheCarKeepsItsOffsetWhileTheKerbStaysClear) {
  Scene();
  OnStreet(false);
  Cab(0.0f, 20.0f, 10.0f);
  Step();
  Slot(0).yieldOffset = 1.0f;
  // In the bend with the kerb clear, the 1.0 offset is kept as the target.
  Step(400);
  EXPECT_FLOAT_EQ(Slot(0).targetOffset, 1.0f);
  city::DropStaleYieldOffset(Slot(0), car);
  // Added after the drop and before the next decision, so the next YieldToCab sees it and sets the
  // target to 0.
  solids = {Area(0.5f, 20.0f, 2.0f, 45.0f)};
  AdvanceGame(400);
  TrackCabs();
  city::YieldToCab(0, Slot(0), car, car->currentLink, car->currentNode);
  EXPECT_EQ(Slot(0).targetOffset, 0.0f);
}

TEST_F(CabYield, AShiftAndItsDropRestoreTheMatrixByteForByte) {
  Scene(5.0f);
  OnStreet(true);
  Cab(0.0f, 20.0f, 15.0f);
  Step();
  Step();
  ASSERT_GT(Slot(0).yieldOffset, 0.0f);
  ASSERT_TRUE(Slot(0).offsetPlaced);
  city::DropStaleYieldOffset(Slot(0), car);
  game::RwMatrix before;
  std::memcpy(&before, &car->entity.placement, sizeof before);
  const game::RwV3d where = car->entity.placement.pos;
  AdvanceGame(100);
  TrackCabs();
  city::YieldToCab(0, Slot(0), car, car->currentLink, car->currentNode);
  ASSERT_TRUE(Slot(0).offsetPlaced);
  // The shift moves pos.x east by exactly yieldOffset and tilts up.x, and the drop below puts the
  // saved bytes back.
  EXPECT_NEAR(car->entity.placement.pos.x - where.x, Slot(0).yieldOffset, 1e-4f) << "moved to the right (east)";
  EXPECT_GT(car->entity.placement.up.x, 0.0f) << "the nose turns right";
  city::DropStaleYieldOffset(Slot(0), car);
  EXPECT_EQ(std::memcmp(&before, &car->entity.placement, sizeof before), 0);
  EXPECT_FALSE(Slot(0).offsetPlaced);
  // A drop of an offset the car still holds is not counted as a stale drop.
  EXPECT_EQ(City().counters.yieldOffsetDrops, 0u);
}

TEST_F(CabYield, ACarTheStockCodeMovedDropsItsOffsetWithOneLine) {
  Scene(5.0f);
  OnStreet(true);
  Cab(0.0f, 20.0f, 15.0f);
  Step();
  Step();
  ASSERT_TRUE(Slot(0).offsetPlaced);
  // Moving the car between steps makes its placement differ from what the yield left.
  Move(car, 0.0f, 0.06f);
  const game::RwV3d moved = car->entity.placement.pos;
  city::DropStaleYieldOffset(Slot(0), car);
  EXPECT_EQ(City().counters.yieldOffsetDrops, 1u);
  EXPECT_EQ(Slot(0).yieldOffset, 0.0f);
  EXPECT_EQ(Slot(0).targetOffset, 0.0f);
  // The drop zeroes both offsets, keeps the moved position, and is counted and logged once.
  EXPECT_EQ(car->entity.placement.pos.y, moved.y) << "never pulled back to a stale place";
  EXPECT_EQ(YieldLines("City yield offset dropped (car moved by stock code) model=130 status=2"), 1u);
  city::DropStaleYieldOffset(Slot(0), car);
  EXPECT_EQ(City().counters.yieldOffsetDrops, 1u) << "nothing placed: nothing to drop";
}

TEST_F(CabYield, YieldLinesStopAt60) {
  Scene();
  // At 59 lines one more is allowed, so the pull-over line is the 60th and the end line is
  // suppressed.
  City().logCounts.yields = 59;
  Cab(0.0f, 20.0f, 10.0f);
  Step();
  EXPECT_EQ(YieldLines("City yield: car pulls over"), 1u);
  city::EndCabYield(0, Slot(0), car, "released");
  EXPECT_EQ(YieldLines("City yield ended"), 0u);
  EXPECT_EQ(City().counters.yieldEnds, 1u) << "counters keep counting";
}

TEST_F(CabYield, TheSimulatorsCabDrivesItsStreetAndIsTracked) {
  // A cab driving from -20 m to 40 m at 12 m/s.
  sim::CityYieldGame driver(world.city, Near(0.0f, -20.0f), Near(0.0f, 40.0f), 12.0f);
  ASSERT_NE(driver.cab(), nullptr);
  driver.Step(1.0f);
  // After 1 s it is at -20 + 12 = -8 m.
  EXPECT_FLOAT_EQ(driver.cab()->entity.placement.pos.y, Near(0.0f, -8.0f).y);
  TrackCabs();
  ASSERT_EQ(City().cabTrack.count, 1);
  EXPECT_FLOAT_EQ(City().cabTrack.cabs[0].speed, 12.0f);
  EXPECT_FLOAT_EQ(City().cabTrack.cabs[0].headingY, 1.0f);
  // Four more seconds make 60 m in total, one full lap, which puts the cab back at the start.
  for (int i = 0; i < 4; ++i) driver.Step(1.0f);
  EXPECT_EQ(driver.laps(), 1);
  EXPECT_FLOAT_EQ(driver.cab()->entity.placement.pos.y, Near(0.0f, -20.0f).y) << "back at the start";
}

}  // namespace
