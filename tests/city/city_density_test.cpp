// The density targets: the scale of the road multiplier, the targets in
// single precision, the two-second cadence, the zone query's one-time code
// check and the capped change lines.
#include "city/city_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "city/state.h"
#include "game/addresses.h"
#include "tests/city/city_fixture.h"

namespace {

using citytest::CityFixture;
using citytest::CountPrefix;

// Values from 0.5 to 1.45 pass through. Positive values below 0.5 rise to 0.5, and values above
// 1.45 but under 100 drop to 1.45. Everything else gives 1.0: 100 or more, zero, negatives, NaN
// and infinity.
TEST(CityDensityScale, Sanitized) {
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {{0.3f, 0.5f},
                        {0.5f, 0.5f},
                        {1.2f, 1.2f},
                        {1.45f, 1.45f},
                        {5.0f, 1.45f},
                        {99.9f, 1.45f},
                        {100.0f, 1.0f},
                        {150.0f, 1.0f},
                        {0.0f, 1.0f},
                        {-2.0f, 1.0f},
                        {std::numeric_limits<float>::quiet_NaN(), 1.0f},
                        {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const Case& c : cases) EXPECT_EQ(city::SanitizeDensityScale(c.in), c.out) << c.in;
}

TEST(CityDensityTargets, SinglePrecision) {
  struct Case {
    float scale;
    int32_t car, ped;
    int32_t carTarget, walkerTarget;
  };
  // The rows fit a car target of scale × car, truncated and capped at 12, and a walker target of
  // scale × (car + ped), rounded up and capped at 25. For example, 1.2 × 16 = 19.2 gives 20
  // walkers, and 0.5 × 3 = 1.5 gives 1 car and 2 walkers.
  const Case cases[] = {
      {1.2f, 10, 6, 12, 20},  // the worked example
      {1.2f, 20, 6, 12, 25},       {1.0f, 0, 0, 0, 0},  {0.5f, 3, 0, 1, 2},
      {1.45f, 1000, 1000, 12, 25}, {1.1f, 5, 5, 5, 11},  // 1.1f × 10 is 11 in single precision, 12 in extended
  };
  for (const Case& c : cases) {
    EXPECT_EQ(city::CarTargetFor(c.scale, c.car), c.carTarget) << c.scale << " " << c.car;
    EXPECT_EQ(city::WalkerTargetFor(c.scale, c.car, c.ped), c.walkerTarget) << c.scale << " " << c.car << "+" << c.ped;
  }
}

struct CityDensityUpdate : CityFixture {
  // The change line prints this position cut to whole numbers, as -12,300.
  const city::CityVec3 at{-12.7f, 300.2f, 10.0f};
  void SetUp() override {
    CityFixture::SetUp();
    // This writes the bytes the one-time code check expects, so the zone query is allowed.
    world.city.WriteZoneInfoCode();
    SetMultiplier(1.0f);
  }
  void SetMultiplier(float v) { world.city.SetRoadDensityMultiplier(v); }
  city::CityDensity& D() { return City().density; }
};

TEST_F(CityDensityUpdate, EveryTwoSecondsWithOneProbeLine) {
  world.city.zoneCar = 10;
  world.city.zonePed = 6;
  SetMultiplier(1.2f);
  city::UpdateCityDensity(at);
  EXPECT_TRUE(D().known);
  EXPECT_EQ(D().carTarget, 12);
  EXPECT_EQ(D().walkerTarget, 20);
  ASSERT_EQ(world.city.zoneQueries.size(), 1u);
  EXPECT_EQ(world.city.zoneQueries[0].x, at.x);
  EXPECT_EQ(world.Log(), (std::vector<std::string>{
                             "City density: stock zone info call 0x4DC500 verified",
                             "City density: zone car=10 ped=6 road=1.200000 -> targets 20 walkers / 12 cars at -12,300",
                         }));

  world.city.zoneCar = 4;
  // Within 2000 ms of the last update, nothing is queried and the targets stand. At exactly 2000
  // ms the query runs again: car 4 at 1.2 gives 4 cars, and 4 + 6 = 10 at 1.2 gives 12 walkers.
  platform::host::AdvanceTickMs(1999);
  city::UpdateCityDensity(at);
  EXPECT_EQ(world.city.zoneQueries.size(), 1u) << "1999 ms: nothing";
  EXPECT_EQ(D().carTarget, 12);
  platform::host::AdvanceTickMs(1);
  city::UpdateCityDensity(at);
  EXPECT_EQ(world.city.zoneQueries.size(), 2u);
  EXPECT_EQ(D().carTarget, 4);
  EXPECT_EQ(D().walkerTarget, 12);

  // A density above 1000 falls back to the flat caps.
  world.city.zoneCar = 1001;
  platform::host::AdvanceTickMs(2000);
  city::UpdateCityDensity(at);
  EXPECT_FALSE(D().known);
  EXPECT_EQ(D().carTarget, 12);
  EXPECT_EQ(D().walkerTarget, 25);
  EXPECT_EQ(CountPrefix(world.Log(), "City density: stock zone info"), 1u);
}

TEST_F(CityDensityUpdate, DifferentCodeKeepsTheFlatCaps) {
  // One changed byte at the zone query's address fails the check. No query is ever made, the
  // densities stay at -1, and three updates write a single line.
  world.game().Write(game::En10(game::Sym::ZoneInfoQuery), {0x90});
  for (int k = 0; k < 3; ++k) {
    city::UpdateCityDensity(at);
    platform::host::AdvanceTickMs(2000);
  }
  EXPECT_EQ(D().carTarget, 12);
  EXPECT_EQ(D().walkerTarget, 25);
  EXPECT_EQ(D().zoneCarDensity, -1);
  EXPECT_EQ(D().zonePedDensity, -1);
  EXPECT_TRUE(world.city.zoneQueries.empty());
  EXPECT_EQ(world.Log(),
            std::vector<std::string>{"City density: 0x4DC500 bytes differ; flat stock caps (25 walkers / 12 cars)"});
}

TEST_F(CityDensityUpdate, NoSixtyFirstChangeLine) {
  // Car density alternates between 3 and 6, so all 70 updates change the targets. Only the first
  // 60 are logged, and the targets still end at 3.
  for (int k = 0; k < 70; ++k) {
    world.city.zoneCar = static_cast<uint16_t>(k % 2 ? 3 : 6);
    city::UpdateCityDensity(at);
    platform::host::AdvanceTickMs(2000);
  }
  EXPECT_EQ(CountPrefix(world.Log(), "City density: zone car="), 60u);
  EXPECT_EQ(D().changeLogCount, 60);
  EXPECT_EQ(D().carTarget, 3) << "the targets still follow";
}

}  // namespace
