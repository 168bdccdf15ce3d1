// What a city car does about a cab behind it on entering a new link: the
// late pick, the stock lane change toward the cab taken back, the lane
// change away from it and the turn-off at the junction ahead.
#include "city/yield_manoeuvres.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "city/cab_yield.h"
#include "city/city_probes.h"
#include "city/road_graph.h"
#include "city/state.h"
#include "game/addresses.h"
#include "tests/support/doubles/road_net.h"
#include "tests/city/city_yield_fixture.h"

namespace {

using citytest::YieldFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(YieldManoeuvreRules, AShiftTowardTheCab) {
  struct Case {
    float lateral, shift;
    bool toward;
  };
  const Case cases[] = {
      {0.0f, -0.4f, false}, {0.0f, -0.5f, true},  {0.0f, 0.5f, false}, {-0.8f, -1.0f, true},
      {-0.9f, 1.0f, true},  {-0.9f, -1.0f, false}, {kNaN, -1.0f, false}, {0.0f, kNaN, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(city::IsShiftTowardCab(c.lateral, c.shift), c.toward) << c.lateral << " " << c.shift;
}

// A road net round the player: junction (1, 1) stands on him, east-west
// streets of two lanes each way, north-south ones of one.
struct YieldManoeuvres : YieldFixture {
  std::unique_ptr<roadnet::RoadNet> net;
  CVehicle* car = nullptr;
  int32_t west = 0, here = 0, east = 0, south = 0, north = 0;

  void SetUp() override {
    YieldFixture::SetUp();
    const game::RwV3d p = world.player->entity.placement.pos;
    net = std::make_unique<roadnet::RoadNet>(world.city, world.game(), 4, 3,
                                             game::RwV3d{p.x - 100.0f, p.y - 100.0f, p.z});
    world.city.WriteRailCode();
    west = net->Junction(0, 1);
    here = net->Junction(1, 1);
    east = net->Junction(2, 1);
    south = net->Junction(1, 0);
    north = net->Junction(1, 2);
  }
  // The car eastbound 10 m before the junction, from the west junction to
  // the east one across it, in the lane given.
  void Eastbound(int32_t lane, int32_t nextLane = -1) {
    car = SlotCar(0, -10.0f, 0.0f, 1.0f, 0.0f);
    car->previousNode = west;
    car->currentNode = here;
    car->nextNode = east;
    car->currentLink = net->LinkBetween(west, here);
    car->nextLink = net->LinkBetween(here, east);
    car->currentDirection = 1;
    car->nextDirection = 1;
    car->currentLane = static_cast<int8_t>(lane);
    car->nextLane = static_cast<int8_t>(nextLane < 0 ? lane : nextLane);
    car->curveSpeed = 0.5f;
    EnterCurve(0.0f);
  }
  void EnterCurve(float progress) {
    car->curveTime = 1000;
    car->curveEntered = static_cast<int32_t>(GameMs()) - static_cast<int32_t>(progress * 1000.0f);
  }
  city::CarLaneState Lanes(int32_t lane, int32_t count) {
    city::CarLaneState lanes;
    lanes.currentLane = lane;
    lanes.lanesCurrent = count;
    lanes.valid = true;
    return lanes;
  }
  // A yielding slot and the frame against a cab 10 m behind in its lane.
  city::LaneFrame Yielding(int32_t mode, int32_t side = 1) {
    Slot(0).yieldMode = mode;
    Slot(0).yieldSide = side;
    city::LaneFrame frame;
    frame.ahead = 10.0f;
    frame.lateral = 0.0f;
    frame.headingDot = 1.0f;
    frame.referenceSpeed = 10.0f;
    frame.valid = true;
    return frame;
  }
};

TEST_F(YieldManoeuvres, TurnOffsByLane) {
  struct Case {
    const char* name;
    int32_t lane, count;
    int32_t kind;  // 0: none
  };
  const Case cases[] = {
      {"middle lane of three", 1, 3, 0},
      {"outermost of three: right", 2, 3, city::kTurnRight},
      {"lane 0 of three: left", 0, 3, city::kTurnLeft},
      {"one lane: right first", 0, 1, city::kTurnRight},
  };
  for (const Case& c : cases) {
    Eastbound(0);
    int32_t kind = 0;
    EXPECT_EQ(city::PlanTurnOff(car, Lanes(c.lane, c.count), kind), c.kind != 0) << c.name;
    if (c.kind != 0) {
      EXPECT_EQ(kind, c.kind) << c.name;
      EXPECT_EQ(car->nextNode, c.kind == city::kTurnRight ? south : north) << c.name;
      EXPECT_EQ(car->nextLink, net->LinkBetween(here, car->nextNode)) << c.name;
      EXPECT_EQ(car->nextDirection, c.kind == city::kTurnRight ? 1 : -1) << "+1 toward a lower node";
      EXPECT_EQ(car->nextLane, 0) << c.name;
    } else {
      EXPECT_EQ(car->nextNode, east) << c.name;
    }
    world.city.FreeCar(car);
  }
}

TEST_F(YieldManoeuvres, NoTurnOffOffAStraightRouteOrWithBadNodes) {
  Eastbound(0);
  int32_t kind = 0;
  car->nextNode = north;
  car->nextLink = net->LinkBetween(here, north);
  EXPECT_FALSE(city::PlanTurnOff(car, Lanes(0, 1), kind)) << "the route turns left anyway";
  EXPECT_EQ(car->nextNode, north);

  for (const int32_t bad : {-1, city::kPathNodeCount}) {
    Eastbound(0);
    car->previousNode = bad;
    EXPECT_FALSE(city::PlanTurnOff(car, Lanes(0, 1), kind)) << bad;
    EXPECT_EQ(car->nextNode, east);
  }
}

TEST_F(YieldManoeuvres, ANodeOfAnotherKindIsNoTurnOff) {
  Eastbound(0);
  // The south junction gains a flag the west one lacks: only north is left.
  const uintptr_t flags = game::En10(game::Sym::PathNodes) + static_cast<uintptr_t>(south) * 20 + 16;
  const uint8_t old = world.game().ReadU32(flags) & 0xFF;
  world.game().Write(flags, {static_cast<uint8_t>(old | 0x10)});
  int32_t kind = 0;
  EXPECT_TRUE(city::PlanTurnOff(car, Lanes(0, 1), kind));
  EXPECT_EQ(kind, city::kTurnLeft);
  EXPECT_EQ(car->nextNode, north);
}

TEST_F(YieldManoeuvres, AFailedRetimeRestoresAllFourFields) {
  Eastbound(0);
  car->curveSpeed = 0.0f;  // no curve can be timed
  car->nextDirection = -1;
  car->nextLane = 1;
  const int32_t link = car->nextLink;
  int32_t kind = 0;
  EXPECT_FALSE(city::PlanTurnOff(car, Lanes(0, 1), kind));
  EXPECT_EQ(car->nextNode, east);
  EXPECT_EQ(car->nextLink, link);
  EXPECT_EQ(car->nextDirection, -1);
  EXPECT_EQ(car->nextLane, 1);
}

TEST_F(YieldManoeuvres, ALatePickMakesNoDecision) {
  Eastbound(0);
  const city::LaneFrame frame = Yielding(1);
  EnterCurve(0.16f);
  city::ApplyCabYieldManoeuvre(0, Slot(0), car, &frame);
  EXPECT_EQ(City().counters.yieldLatePicks, 1u);
  EXPECT_EQ(car->nextLane, 0);
  EnterCurve(0.15f);
  city::ApplyCabYieldManoeuvre(0, Slot(0), car, &frame);
  EXPECT_EQ(City().counters.yieldLatePicks, 1u);
  EXPECT_EQ(car->nextLane, 1) << "lane change to the right";
  EXPECT_EQ(City().counters.yieldsLane, 1u);
  EXPECT_TRUE(Slot(0).yieldLaneChangeMade);
  EXPECT_EQ(LogCount("City yield: car lane change for the cab lane 0->1 of 2 slot=0 model=130"), 1u);
}

TEST_F(YieldManoeuvres, AVehicleInTheTargetLaneBlocksTheLaneChange) {
  struct Case {
    float along;
    bool blocks;
  };
  for (const Case c : {Case{14.0f, true}, Case{14.5f, false}, Case{-7.5f, false}}) {
    Eastbound(0);
    // The target lane lies 5 m to the right (south) of the car.
    CVehicle* other = Car(-10.0f + c.along, -5.0f, 1.0f, 0.0f);
    const city::LaneFrame frame = Yielding(1);
    city::ApplyCabYieldManoeuvre(0, Slot(0), car, &frame);
    EXPECT_EQ(Slot(0).yieldLaneChangeMade, !c.blocks) << c.along;
    if (c.blocks) {
      // Neither a lane change nor (from lane 0 of 2, on a straight) a
      // right turn: the car goes left at the junction.
      EXPECT_EQ(Slot(0).yieldMode, 3) << c.along;
      EXPECT_EQ(car->nextNode, north);
    }
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
    world.city.FreeCar(other);
  }
  EXPECT_EQ(City().counters.yieldsTurn, 1u);
  EXPECT_EQ(LogCount("City yield: car turns off left for the cab slot=0 model=130"), 1u);
}

TEST_F(YieldManoeuvres, WithoutLaneChangeOrTurnOffTheYieldFallsBackToTheKerb) {
  for (const int32_t side : {1, -1}) {
    Eastbound(1);
    car->nextNode = north;  // not straight: no turn-off
    car->nextLink = net->LinkBetween(here, north);
    // The next link has one lane: no lane beside it either way.
    const city::LaneFrame frame = Yielding(1, side);
    city::ApplyCabYieldManoeuvre(0, Slot(0), car, &frame);
    EXPECT_EQ(Slot(0).yieldMode, side == 1 ? 2 : 4) << side;
    Slot(0) = city::CitySlot{};
    world.city.FreeCar(car);
  }
}

TEST_F(YieldManoeuvres, TheStockLaneChangeTowardACabIsTakenBack) {
  // The autopilot moves the car from lane 1 to lane 0, to the left, with
  // the cab behind on its left.
  Eastbound(1, 0);
  Cab(-25.0f, 4.0f, 10.0f, 1.0f, 0.0f);
  TrackCabs();
  city::ApplyCabYieldManoeuvre(0, Slot(0), car, nullptr);
  EXPECT_EQ(car->nextLane, 1);
  EXPECT_EQ(City().counters.yieldCutInsPrevented, 1u);
  EXPECT_EQ(LogCount("City yield: stock lane change toward the cab cancelled slot=0 model=130"), 1u);

  // A move away from the cab stays.
  world.city.FreeCar(City().cabTrack.cabs[0].vehicle);
  world.city.FreeCar(car);
  Eastbound(1, 0);
  Cab(-25.0f, -4.0f, 10.0f, 1.0f, 0.0f);
  TrackCabs();
  city::ApplyCabYieldManoeuvre(0, Slot(0), car, nullptr);
  EXPECT_EQ(car->nextLane, 0);
  EXPECT_EQ(City().counters.yieldCutInsPrevented, 1u);
}

}  // namespace
