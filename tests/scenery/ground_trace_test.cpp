// The ground under a box: where it is sampled, which hits count as ground,
// how a sample looks further down, and how long an answer is kept.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bounce/scenery_ground.h"
#include "bounce/state.h"
#include "tests/scenery/scenery_fixture.h"

using namespace bounce;

using game::RwV3d;
using scenery_test::Box;
using scenery_test::Surface;

namespace {

class GroundTraceTest : public scenery_test::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    Model(100, "miami_road_bit");   // no ground word, a plain building model
    Model(101, "trafficlight01");   // a street object
    Model(102, "beach_sand01");     // a ground name
    Model(103, "office_roof", 1, 0x04);  // flagged
    Model(104, "palm_tree");
    // Hit entities live in game memory: the trace hands back 32-bit pointers.
    for (CEntity*& e : hit_) e = rw_->New<CEntity>(0x80);
    for (int16_t m = 100; m <= 104; ++m) hit_[m - 100]->modelIndex = m;
    hit_[5]->modelIndex = 6500;
    hit_[6]->modelIndex = 200;  // no model info
  }

  bool Trace(const SceneryBox& box, float& ground) {
    bounce::Bounce().SceneryTraceAllowed = true;
    const bool found = bounce::TraceSceneryGround(box, ground);
    bounce::Bounce().SceneryTraceAllowed = false;
    return found;
  }

  CEntity* hit_[7] = {};
};

TEST_F(GroundTraceTest, SamplePointsInTheirOrder) {
  float xy[bounce::kGroundSampleCount][2];
  bounce::GroundSamplePoints(Box(0, 0, 0, 4, 8, 1), xy);
  const float d = 0.75f;
  const float want[bounce::kGroundSampleCount][2] = {
      {2, 4},                                              // centre
      {-d, -d}, {4 + d, -d}, {-d, 8 + d}, {4 + d, 8 + d},  // corners pushed out
      {2, -d},  {2, 8 + d},  {-d, 4},     {4 + d, 4},      // edge midpoints pushed out
      {1, 2},   {3, 2},      {1, 6},      {3, 6},          // halfway to the corners
      {-d, 1},  {4 + d, 1},  {0.5f, -d},  {0.5f, 8 + d},   // t = 0.125
      {-d, 3},  {4 + d, 3},  {1.5f, -d},  {1.5f, 8 + d},   // t = 0.375
      {-d, 5},  {4 + d, 5},  {2.5f, -d},  {2.5f, 8 + d},   // t = 0.625
      {-d, 7},  {4 + d, 7},  {3.5f, -d},  {3.5f, 8 + d},   // t = 0.875
  };
  for (size_t i = 0; i < bounce::kGroundSampleCount; ++i) {
    EXPECT_FLOAT_EQ(xy[i][0], want[i][0]) << i;
    EXPECT_FLOAT_EQ(xy[i][1], want[i][1]) << i;
  }
}

TEST_F(GroundTraceTest, WhichHitsCountAsGround) {
  const SceneryBox box = Box(0, 0, 10, 2, 2, 20);
  struct Case {
    int hit;  // index into hit_
    float normalZ;
    float z;
    bool ground;
  } cases[] = {
      {3, 0.3f, -50, true},     // flagged model, anywhere below
      {2, 0.3f, -50, true},     // ground name
      {2, 0.25f, 10, false},    // too steep for anything
      {0, 0.81f, 9.0f, true},   // a plain model near the floor, facing up
      {0, 0.81f, 11.0f, true},
      {0, 0.81f, 8.9f, false},  // more than 1 m below the floor
      {0, 0.8f, 10, false},     // not flat enough
      {4, 0.9f, 10, true},      // a plant is no street object
      {1, 0.99f, 10, false},    // street objects never are ground
      {5, 0.99f, 10, false},    // model out of range
      {6, 0.99f, 10, false},    // no model info
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hit);
    EXPECT_EQ(bounce::IsGroundHit(hit_[c.hit], {0, 0, c.normalZ}, c.z, box), c.ground);
  }
  EXPECT_FALSE(bounce::IsGroundHit(nullptr, {0, 0, 1}, 10, box));
}

// A sample looks again under what it hit: 0.1 m below the hit, or below its
// previous start when the hit was not lower; at most 12 tries.
TEST_F(GroundTraceTest, SampleDescendsThroughWhatIsNotGround) {
  const SceneryBox box = Box(0, 0, 4, 1, 1, 6);
  surfaces_ = {{hit_[1], 7.0f, 1}, {hit_[1], 5.0f, 1}, {hit_[0], 4.0f, 1}};
  float ground = 0;
  EXPECT_TRUE(Trace(box, ground));
  EXPECT_EQ(ground, 4.0f);
  // Every one of the first 13 samples found the ground on its third try.
  ASSERT_EQ(traceStarts_.size(), 13u * 3u);
  EXPECT_FLOAT_EQ(traceStarts_[0].z, 9.0f);
  EXPECT_FLOAT_EQ(traceStarts_[1].z, 6.9f);
  EXPECT_FLOAT_EQ(traceStarts_[2].z, 4.9f);

  // A hit less than 1 mm below the start: the next try starts 0.1 below the
  // start, not below the hit.
  traceStarts_.clear();
  surfaces_ = {{hit_[1], 8.9995f, 1}, {hit_[0], 4.5f, 1}};
  EXPECT_TRUE(Trace(Box(0, 0, 4, 1, 1, 6.0f), ground));  // cached: no trace
  EXPECT_TRUE(traceStarts_.empty());
  const SceneryBox other = Box(0, 0, 4.25f, 1, 1, 6);
  EXPECT_TRUE(Trace(other, ground));
  EXPECT_EQ(ground, 4.5f);
  ASSERT_EQ(traceStarts_.size(), 13u * 2u);
  EXPECT_FLOAT_EQ(traceStarts_[0].z, 9.0f);
  EXPECT_FLOAT_EQ(traceStarts_[1].z, 8.9f);

  // Twelve street objects stacked above the ground: the ground is never
  // reached, every sample gives up.
  traceStarts_.clear();
  surfaces_.clear();
  for (int i = 0; i < 12; ++i) surfaces_.push_back({hit_[1], 20.0f - float(i), 1});
  surfaces_.push_back({hit_[0], 0.5f, 1});
  const SceneryBox high = Box(0, 0, 0, 1, 1, 18);
  EXPECT_FALSE(Trace(high, ground));
  EXPECT_EQ(ground, 0.0f);
  EXPECT_EQ(traceStarts_.size(), bounce::kGroundSampleCount * 12u);
}

// Ground found among the first 13 samples ends the search; otherwise all 29
// are tried. The answer is the median of the heights collected.
TEST_F(GroundTraceTest, ThirteenSamplesWhenFoundMedianOfHeights) {
  const SceneryBox box = Box(0, 0, 0, 4, 4, 2);
  // Three ground patches under samples 1, 2 and 3 (three of the pushed-out
  // corners), at heights 0.5, -0.5 and 0.25.
  surfaces_ = {{hit_[2], 0.5f, 1, -1, -1, -0.5f, -0.5f},
               {hit_[2], -0.5f, 1, 4.5f, -1, 5, -0.5f},
               {hit_[2], 0.25f, 1, -1, 4.5f, -0.5f, 5}};
  float ground = 99;
  EXPECT_TRUE(Trace(box, ground));
  EXPECT_EQ(ground, 0.25f);
  EXPECT_EQ(traceStarts_.size(), 13u);

  // Ground only under a late sample (t = 0.875 on the min x side): all 29.
  traceStarts_.clear();
  surfaces_ = {{hit_[2], -1.0f, 1, -1, 3.4f, -0.5f, 3.6f}, {hit_[2], -2.0f, 1, -1, 3.4f, -0.5f, 3.6f}};
  const SceneryBox late = Box(0, 0, 0.5f, 4, 4, 2);
  EXPECT_TRUE(Trace(late, ground));
  EXPECT_EQ(ground, -1.0f);
  EXPECT_EQ(traceStarts_.size(), 29u);

  // Two heights: the upper one.
  traceStarts_.clear();
  surfaces_ = {{hit_[2], 0.5f, 1, -1, -1, -0.5f, -0.5f}, {hit_[2], -0.5f, 1, 4.5f, -1, 5, -0.5f}};
  EXPECT_TRUE(Trace(Box(0, 0, 1, 4, 4, 2), ground));
  EXPECT_EQ(ground, 0.5f);
}

// A trace that only hits street objects collects nothing and is kept as not
// found for 1 s; found ground is kept for 10 s. Outside the drain nothing is
// traced: the box is queued and its floor answered.
TEST_F(GroundTraceTest, AnswersAreCachedPerBoxFor10sFoundAnd1sNotFound) {
  const SceneryBox poles = Box(0, 0, 2, 1, 1, 5);
  surfaces_ = {{hit_[1], 1.0f, 1}};
  float ground = 99;
  EXPECT_FALSE(Trace(poles, ground));
  EXPECT_EQ(ground, 2.0f);
  // Each sample hits the pole, then nothing below it.
  const size_t first = traceStarts_.size();
  EXPECT_EQ(first, 2 * bounce::kGroundSampleCount);

  platform::host::AdvanceTickMs(999);
  surfaces_ = {{hit_[2], 1.0f, 1}};
  EXPECT_FALSE(Trace(poles, ground));
  EXPECT_EQ(traceStarts_.size(), first);
  platform::host::AdvanceTickMs(1);
  EXPECT_TRUE(Trace(poles, ground));
  EXPECT_EQ(ground, 1.0f);
  const size_t second = traceStarts_.size();

  // Found: answered from the cache, inside rendering too, for 10 s.
  ground = 99;
  EXPECT_TRUE(bounce::TraceSceneryGround(poles, ground));
  EXPECT_EQ(ground, 1.0f);
  platform::host::AdvanceTickMs(9999);
  EXPECT_TRUE(bounce::TraceSceneryGround(poles, ground));
  EXPECT_TRUE(bounce::Bounce().SceneryGroundCache.deferred.empty());
  platform::host::AdvanceTickMs(1);
  ground = 99;
  EXPECT_FALSE(bounce::TraceSceneryGround(poles, ground));
  EXPECT_EQ(ground, 2.0f);
  EXPECT_EQ(traceStarts_.size(), second);
  ASSERT_EQ(bounce::Bounce().SceneryGroundCache.deferred.size(), 1u);
}

// The cache is emptied when an append finds more than 3000 entries.
TEST_F(GroundTraceTest, CacheIsEmptiedPastThreeThousandEntries) {
  float ground;
  for (int i = 0; i < 3001; ++i) Trace(Box(float(i), 0, 0, float(i) + 1, 1, 1), ground);
  EXPECT_EQ(bounce::Bounce().SceneryGroundCache.entries.size(), 3001u);
  const size_t traces = traceStarts_.size();
  Trace(Box(0, 0, 0, 1, 1, 1), ground);  // still cached
  EXPECT_EQ(traceStarts_.size(), traces);
  Trace(Box(-5, 0, 0, 1, 1, 1), ground);
  EXPECT_EQ(bounce::Bounce().SceneryGroundCache.entries.size(), 1u);
  Trace(Box(0, 0, 0, 1, 1, 1), ground);  // forgotten: traced again
  EXPECT_EQ(traceStarts_.size(), traces + 2 * bounce::kGroundSampleCount);
}

}  // namespace
