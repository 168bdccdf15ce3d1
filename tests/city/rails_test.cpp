// A city car's rails: the one-time check of the game's curve code, the
// curve between the car's lanes and its time limits, and a retime that
// keeps the car's place along its curve.
#include "city/rails.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "city/city_probes.h"
#include "city/state.h"
#include "game/addresses.h"
#include "profiles/verified_build.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// Each test starts with links 1 and 2 written into the game's link table, 12 bytes apart per
// index, and one autopilot car at the origin on link 1 whose next link is 2.
struct CityRails : CityFixture {
  CVehicle* car = nullptr;
  void SetUp() override {
    CityFixture::SetUp();
    const uintptr_t links = game::En10(game::Sym::CarPathLinks);
    // Link 1 at (0, 0) heading +y, link 2 at (0, 40) heading +x; one lane
    // each way.
    world.game().Write(links + 1 * 12, {0, 0, 0, 0, 1, 0, 0, 100, 0x09});
    world.game().Write(links + 2 * 12, {0, 0, 0x40, 0x01, 2, 0, 100, 0, 0x09});
    car = AutopilotCar({0.0f, 0.0f, 0.0f}, 1, 2);
  }
};

TEST_F(CityRails, ProbeOfTheCurveCode) {
  EXPECT_FALSE(city::ProbeRailSpawnFunctions());
  // Called twice before the curve code exists; the log below must hold just one line, so the
  // failure is reported once and not on every call.
  EXPECT_FALSE(city::ProbeRailSpawnFunctions());
  EXPECT_EQ(world.Log(), std::vector<std::string>{"City rail spawn functions not verified; physics placement used"});

  // Clearing City().probes lets the next call probe afresh; once WriteRailCode has run, the check
  // passes and logs its success exactly once.
  City().probes = city::CityProbes{};
  world.city.WriteRailCode();
  EXPECT_TRUE(city::ProbeRailSpawnFunctions());
  EXPECT_EQ(CountPrefix(world.Log(), "City rail spawn functions verified (0x429850, 0x429540)"), 1u);

  City().probes = city::CityProbes{};
  // With the retail flag off the probe fails and adds nothing to the log, which stays at the two
  // lines written above.
  profiles::Verified().IsRetailExecutable = false;
  EXPECT_FALSE(city::ProbeRailSpawnFunctions());
  EXPECT_EQ(world.Log().size(), 2u) << "off 1.0 EN: no, silently";
  // Set back so the tests that follow see the flag on again.
  profiles::Verified().IsRetailExecutable = true;
}

TEST_F(CityRails, LanePointsAndCurveTime) {
  city::LanePoint a, b;
  ASSERT_TRUE(city::LaneEndPoints(car, a, b));
  EXPECT_EQ(a.x, 2.5f) << "lane 0 of a two-way link lies 2.5 m right of its line";
  EXPECT_EQ(a.y, 0.0f);
  // Link 2 heads +x along y = 40, so a lane 2.5 m to its right lies at y = 40 - 2.5 = 37.5.
  EXPECT_EQ(b.y, 37.5f);
  const city::CarLaneState lanes = city::ReadCarLaneState(car);
  EXPECT_TRUE(lanes.valid);
  EXPECT_EQ(lanes.lanesCurrent, 1);

  struct Case {
    const char* name;
    float scale;
    float speed;
    int32_t time;  // 0: not valid
  };
  // Curve time is scale / speed in seconds, kept in ms: 1.5 / 0.5 = 3 s gives 3000; 0.001 / 0.5 =
  // 2 ms is raised to 10; 4999 / 0.5 = 9 998 000 ms is still accepted, while 5000 / 0.5 = 10 000
  // 000 ms is not; a zero speed or scale gives no curve and a time of 0.
  const Case cases[] = {
      {"ordinary", 1.5f, 0.5f, 3000},         {"shortest", 0.001f, 0.5f, 10}, {"10 000 000 ms", 5000.0f, 0.5f, 0},
      {"just below", 4999.0f, 0.5f, 9998000}, {"no speed", 1.0f, 0.0f, 0},    {"no factor", 0.0f, 0.5f, 0},
  };
  for (const Case& c : cases) {
    world.city.curveScale = c.scale;
    car->curveSpeed = c.speed;
    const city::RailDescriptor rail = city::BuildRailCurve(car);
    EXPECT_EQ(rail.valid, c.time != 0) << c.name;
    EXPECT_EQ(rail.curveTime, c.time) << c.name;
  }
  car->curveSpeed = 0.5f;
  world.city.curveScale = 1.0f;
  // Each of these three faults makes the curve invalid on its own; the field changed just before
  // is set back first, so only one fault is present at a time.
  car->nextLane = 4;
  EXPECT_FALSE(city::BuildRailCurve(car).valid) << "lane 4";
  car->nextLane = 0;
  car->nextDirection = 0;
  EXPECT_FALSE(city::BuildRailCurve(car).valid) << "no direction";
  car->nextDirection = 1;
  car->nextLink = -1;
  EXPECT_FALSE(city::BuildRailCurve(car).valid) << "link -1";
}

TEST_F(CityRails, RetimeKeepsThePlaceAndAFailedLaneChangeIsUndone) {
  world.city.WriteRailCode();
  car->curveTime = 1000;
  // Entered 250 ms into a 1000 ms curve, so a quarter of the way along.
  car->curveEntered = static_cast<int32_t>(world.city.TimerMs()) - 250;
  world.city.curveScale = 2.0f;  // 4000 ms at curve speed 0.5
  // Setting the lane rebuilds the curve at the new scale and moves the entry time so the car's
  // progress stays 0.25, now 1000 ms into 4000.
  ASSERT_TRUE(city::SetNextLane(car, 1));
  EXPECT_EQ(car->curveTime, 4000);
  EXPECT_FLOAT_EQ(city::CurveProgress(car), 0.25f);

  // A next link that cannot be read makes no curve: the lane goes back.
  car->nextLink = 3500;
  // The failure leaves both the lane and the rebuilt curve time as they were before the call.
  EXPECT_FALSE(city::SetNextLane(car, 2));
  EXPECT_EQ(car->nextLane, 1);
  EXPECT_EQ(car->curveTime, 4000);

  // A zero curve time counts as a finished curve: progress 1.
  car->curveTime = 0;
  EXPECT_EQ(city::CurveProgress(car), 1.0f);
}

}  // namespace
