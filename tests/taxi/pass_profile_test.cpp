#include "taxi/pass_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "taxi/route_geometry.h"

using namespace taxi;

namespace {

using taxi::PassLaneProfile;
using taxi::PassPlanResult;
using taxi::Vec3;

// y, y' and y'' of a profile, in double so that only the coefficients' own
// rounding shows.
struct Derivatives {
  double y, slope, curvature;
};
Derivatives At(const PassLaneProfile& p, double s) {
  const double c[6] = {p.c0, p.c1, p.c2, p.c3, p.c4, p.c5};
  Derivatives d{0, 0, 0};
  for (int32_t i = 5; i >= 0; --i) d.y = d.y * s + c[i];
  for (int32_t i = 5; i >= 1; --i) d.slope = d.slope * s + i * c[i];
  for (int32_t i = 5; i >= 2; --i) d.curvature = d.curvature * s + i * (i - 1) * c[i];
  return d;
}

taxi::TaxiPassState Moving(int32_t state, const PassLaneProfile& profile, float progress, float target) {
  taxi::TaxiPassState s;
  s.state = state;
  s.profile = profile;
  s.progress = progress;
  s.targetOffset = target;
  return s;
}

TEST(PlanMinimumJerkProfile, MeetsItsBoundaryValues) {
  std::mt19937 rng(33u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int32_t k = 0; k < 2000; ++k) {
    const float y0 = 4 * unit(rng), s0 = 0.3f * unit(rng), k0 = 0.05f * unit(rng), yT = 4 * unit(rng);
    const float L = 25.5f + 19.5f * unit(rng);
    const PassLaneProfile p = taxi::PlanMinimumJerkProfile(y0, s0, k0, yT, L);
    ASSERT_EQ(p.length, L);
    const Derivatives start = At(p, 0), end = At(p, L);
    const double scale = 1 + std::fabs(y0) + std::fabs(yT) + std::fabs(s0) * L + std::fabs(k0) * L * L;
    ASSERT_NEAR(start.y, y0, 1e-6 * scale) << k;
    ASSERT_NEAR(start.slope, s0, 1e-6 * scale) << k;
    ASSERT_NEAR(start.curvature, k0, 1e-6 * scale) << k;
    ASSERT_NEAR(end.y, yT, 1e-5 * scale) << k;
    ASSERT_NEAR(end.slope, 0, 1e-4 * scale / L) << k;
    ASSERT_NEAR(end.curvature, 0, 1e-3 * scale / (L * L)) << k;
    // The peak is sampled, so it never exceeds the true largest curvature.
    double dense = 0;
    for (int32_t i = 0; i <= 3200; ++i) dense = std::max(dense, std::fabs(At(p, L * i / 3200.0).curvature));
    ASSERT_LE(p.peak, dense * (1 + 1e-5) + 1e-9) << k;
    ASSERT_GE(p.peak, std::max(std::fabs(k0), 0.0f) * (1 - 1e-5)) << k;
  }
}

TEST(PlanMinimumJerkProfile, ThreeMetresOverThirty) {
  const PassLaneProfile p = taxi::PlanMinimumJerkProfile(0, 0, 0, 3, 30);
  const taxi::TaxiPassState out = Moving(taxi::kPassOut, p, 0, 3);
  EXPECT_NEAR(taxi::PassOffsetAt(out, 15), 1.5f, 1e-5f);
  EXPECT_NEAR(taxi::PassOffsetAt(out, 30), 3.0f, 1e-5f);
  EXPECT_NEAR(At(p, 30).slope, 0, 1e-6);
  EXPECT_NEAR(At(p, 30).curvature, 0, 1e-6);
  // The true peak, 5.7735 x 3 / 30^2, falls between two of the 33 samples.
  EXPECT_LT(p.peak, 5.7735f * 3 / 900);
  EXPECT_GT(p.peak, 0.0192f);
  EXPECT_NEAR(taxi::PassProfileSpeedLimit(p), 12.49f, 0.01f);
}

TEST(PlanMinimumJerkProfile, ShortLengthsArePlannedAsATenthOfAMetre) {
  for (float length : {0.0f, -3.0f, 0.05f, NAN}) {
    const PassLaneProfile p = taxi::PlanMinimumJerkProfile(0, 0, 0, 1, length);
    EXPECT_EQ(p.length, 0.1f) << length;
    EXPECT_NEAR(At(p, 0.1).y, 1.0, 1e-4) << length;
  }
  EXPECT_EQ(taxi::PlanMinimumJerkProfile(0, 0, 0, 1, 0.1f).length, 0.1f);
}

TEST(PassOffsetAt, ByState) {
  // From 1 m to 3 m over 20 m, 5 m of it driven.
  const PassLaneProfile p = taxi::PlanMinimumJerkProfile(1, 0, 0, 3, 20);
  struct Case {
    const char* name;
    int32_t state;
    bool hold;
    float ahead;
    float want;
  } cases[] = {
      {"none", taxi::kPassNone, false, 5, 0},
      {"wait", taxi::kPassWait, false, 5, 0},
      {"unknown", 9, false, 5, 0},
      {"out, halfway", taxi::kPassOut, false, 5, 2},
      {"out, behind the cab", taxi::kPassOut, false, -4, static_cast<float>(At(p, 5).y)},
      {"out, past the end", taxi::kPassOut, false, 40, 3},
      {"back", taxi::kPassBack, false, 5, 2},
      {"beside", taxi::kPassBeside, false, 5, 3.5f},
      {"abort", taxi::kPassAbort, false, 5, 2},
      {"abort holding", taxi::kPassAbort, true, 5, 3.5f},
  };
  for (const Case& c : cases) {
    taxi::TaxiPassState s = Moving(c.state, p, 5, 3.5f);
    s.hold = c.hold;
    EXPECT_NEAR(taxi::PassOffsetAt(s, c.ahead), c.want, 1e-5f) << c.name;
  }
  // Before the start with nothing driven: the start offset.
  EXPECT_FLOAT_EQ(taxi::PassOffsetAt(Moving(taxi::kPassOut, p, 0, 3), -2), 1.0f);
}

TEST(PassProfileSpeedLimit, NoBendNoLimit) {
  PassLaneProfile p;
  EXPECT_EQ(taxi::PassProfileSpeedLimit(p), 1e9f);
  p.peak = 1e-5f;
  EXPECT_EQ(taxi::PassProfileSpeedLimit(p), 1e9f);
  p.peak = 0.03f;
  EXPECT_FLOAT_EQ(taxi::PassProfileSpeedLimit(p), 10.0f);
}

constexpr float kMargin = 0.9f;

taxi::PassBlocker Car(float centre, float lateral, float speed) { return {centre, lateral, speed, 2.5f, 1.1f}; }

// The out move to offset w at the given pace, as long as the planner makes it.
PassLaneProfile OutMove(float w, float pace) {
  return taxi::PlanMinimumJerkProfile(0, 0, 0, w, std::clamp(std::sqrt(w * 5.7735f / 3) * pace, 10.0f, 45.0f));
}

TEST(EvaluatePassPlan, RefusedPlans) {
  struct Case {
    const char* name;
    int32_t phase;
    PassLaneProfile profile;
    float speed;
    taxi::PassBlocker blocker;
    std::string reason;
  } cases[] = {
      {"blocker as fast as the cab", taxi::kPassOut, OutMove(3.5f, 10), 10, Car(15, 0, 10), "blocker too fast"},
      {"blocker as fast as the cab, beside it", taxi::kPassBeside, OutMove(3.5f, 10), 10, Car(0, 0, 10),
       "blocker too fast"},
      {"blocker overlapping the cab", taxi::kPassOut, OutMove(3.5f, 10), 10, Car(3, 0.5f, 2), "blocker too close"},
      {"a move that never ends", taxi::kPassOut, taxi::PlanMinimumJerkProfile(0, 0, 0, 3.5f, 1000), 10,
       Car(200, 0, 10), "pass too long"},
  };
  PassPlanResult r;
  for (const Case& c : cases) {
    taxi::EvaluatePassPlan(c.phase, c.profile, 0, 3.5f, c.speed, 10, c.blocker, 0, kMargin, r);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
    EXPECT_EQ(r.backStartTime, -1.0f) << c.name;
  }
  // Overlapping at once: stopped at the first sample.
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(3.5f, 10), 0, 3.5f, 10, 10, Car(3, 0.5f, 2), 0, kMargin, r);
  EXPECT_EQ(r.samples.size(), 1u);
  // Every one of the 800 steps is recorded before giving up.
  taxi::EvaluatePassPlan(taxi::kPassOut, taxi::PlanMinimumJerkProfile(0, 0, 0, 3.5f, 1000), 0, 3.5f, 10, 10,
                         Car(200, 0, 10), 0, kMargin, r);
  ASSERT_EQ(r.samples.size(), 800u);
  EXPECT_NEAR(r.samples.back().time, 39.95f, 1e-3f);
}

TEST(EvaluatePassPlan, ACarInTheNextLaneIsNoBlockerTooClose) {
  PassPlanResult r;
  // Level with the cab but 3.1 m to the side: beyond half-width + 1 + margin.
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(3.5f, 10), 0, 3.5f, 10, 10, Car(0, -3.1f, 4), 0, kMargin, r);
  EXPECT_TRUE(r.ok) << r.reason;
}

TEST(EvaluatePassPlan, SlowBlockerWithRoomIsPassed) {
  const float w = 3.5f;
  const taxi::PassBlocker blocker = Car(25, 0, 4);
  PassPlanResult r;
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(w, 12), 0, w, 12, 12, blocker, 0, kMargin, r);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(r.reason, "ok");
  ASSERT_GT(r.samples.size(), 2u);
  for (size_t i = 0; i < r.samples.size(); ++i) {
    EXPECT_NEAR(r.samples[i].time, 0.05f * i, 1e-3f) << i;
    if (i > 0) {
      EXPECT_GE(r.samples[i].distance, r.samples[i - 1].distance) << i;
    }
  }
  // Out to the pass lane, back again, then 2 s of driving straight.
  float widest = 0;
  for (const auto& s : r.samples) widest = std::max(widest, s.offset);
  EXPECT_FLOAT_EQ(widest, w);
  EXPECT_EQ(r.samples.back().offset, 0.0f);
  EXPECT_GT(r.backStartTime, 0.0f);
  EXPECT_GT(r.endTime, r.backStartTime);
  EXPECT_GT(r.endDistance, r.backStartDistance);
  EXPECT_GE(r.samples.back().time, r.endTime + 2.0f - 0.001f);
  EXPECT_LT(r.samples.back().time, r.endTime + 2.0f + 0.05f);
  // The move back begins once the cab's rear is 6 m past the blocker's front.
  const float blockerFront = blocker.centre + r.backStartTime * blocker.speed + blocker.halfLength;
  EXPECT_GE(r.backStartDistance - 2.5f, blockerFront + 6.0f - blocker.speed * 0.05f - 1e-3f);
  EXPECT_LT(r.backStartDistance - 2.5f, blockerFront + 6.0f + 12 * 0.05f);
  EXPECT_GE(r.backLength, 10.0f);
  EXPECT_LE(r.backLength, 45.0f);
  // The sample where the move back starts carries the distance recorded for it.
  const size_t back = static_cast<size_t>(std::lround(r.backStartTime / 0.05f));
  EXPECT_FLOAT_EQ(r.samples[back].distance, r.backStartDistance);
  EXPECT_FLOAT_EQ(r.samples[back].offset, w);
}

// The blocker's place is taken once per step, before the step's time moves
// on, and the clear-ahead test compares it with the cab's place after the
// move. Driving beside at a steady 10 m/s next to a blocker doing 4 m/s whose
// centre is 7.6 m behind: with the blocker where it stood at the start of the
// step the cab is clear after 11 steps (0.55 s, 5.5 m); with the blocker moved
// on as well it would take 12.
TEST(EvaluatePassPlan, ClearAheadUsesTheBlockerOfTheStepStart) {
  PassPlanResult r;
  taxi::EvaluatePassPlan(taxi::kPassBeside, PassLaneProfile{}, 0, 3.5f, 10, 10, Car(-7.6f, 0, 4), 0, kMargin, r);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_NEAR(r.backStartTime, 0.55f, 1e-4f);
  EXPECT_NEAR(r.backStartDistance, 5.5f, 1e-4f);
}

// With the blocker long left behind, the step that completes the move out
// also starts the move back.
TEST(EvaluatePassPlan, TheMoveOutEndsIntoTheBesideTest) {
  PassPlanResult r;
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(3.5f, 3), 0, 3.5f, 10, 10, Car(-50, 0, 0), 0, kMargin, r);
  ASSERT_TRUE(r.ok) << r.reason;
  const size_t back = static_cast<size_t>(std::lround(r.backStartTime / 0.05f));
  ASSERT_GE(back, 1u);
  EXPECT_GE(r.backStartDistance, 10.0f);  // the move out was 10 m long
  EXPECT_LT(r.samples[back - 1].distance, 10.0f);
}

TEST(EvaluatePassPlan, AReusedResultKeepsItsSampleStorage) {
  PassPlanResult r;
  const PassLaneProfile endless = taxi::PlanMinimumJerkProfile(0, 0, 0, 3.5f, 1000);
  taxi::EvaluatePassPlan(taxi::kPassOut, endless, 0, 3.5f, 10, 10, Car(200, 0, 10), 0, kMargin, r);
  const taxi::PassPlanSample* storage = r.samples.data();
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(3.5f, 10), 0, 3.5f, 10, 10, Car(3, 0.5f, 2), 0, kMargin, r);
  EXPECT_EQ(r.samples.size(), 1u);
  taxi::EvaluatePassPlan(taxi::kPassOut, endless, 0, 3.5f, 10, 10, Car(200, 0, 10), 0, kMargin, r);
  EXPECT_EQ(r.samples.size(), 800u);
  EXPECT_EQ(r.samples.data(), storage);
  // A fresh evaluation forgets what the last one found.
  r.ok = true;
  r.backStartTime = 4;
  taxi::EvaluatePassPlan(taxi::kPassOut, OutMove(3.5f, 10), 0, 3.5f, 10, 10, Car(3, 0.5f, 2), 0, kMargin, r);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.backStartTime, -1.0f);
}

TEST(PassPlanNeededDistance, EndOrHalfwayBack) {
  PassPlanResult r;
  r.endDistance = 60;
  EXPECT_FLOAT_EQ(taxi::PassPlanNeededDistance(r), 65.0f);  // no move back
  r.backStartDistance = 30;
  r.backLength = 20;
  EXPECT_FLOAT_EQ(taxi::PassPlanNeededDistance(r), 50.0f);  // halfway back + 10
  r.endDistance = 40;
  EXPECT_FLOAT_EQ(taxi::PassPlanNeededDistance(r), 45.0f);  // the end + 5 comes first
}

// A route heading +y: the left of it is -x.
class LaneChangeClearance : public ::testing::Test {
 protected:
  static constexpr float kCabAlong = 10;
  static constexpr float kTarget = 3;
  const std::vector<Vec3> route_ = {{0, 0, 0}, {0, 200, 0}};
  PassPlanResult plan_;
  std::vector<int32_t> queue_ = {7};

  void SetUp() override {
    // The cab in the pass lane at 5 m/s, a plan of one sample: the gaps are
    // the ones of the present moment.
    plan_.samples.push_back({0, 0, kTarget, 5});
    plan_.endDistance = 30;
  }
  // The same cab driving on at 5 m/s for the given time.
  void DriveOnFor(float seconds) {
    plan_.samples.clear();
    for (int32_t i = 0; 0.05f * i <= seconds + 0.001f; ++i) plan_.samples.push_back({0.05f * i, 0.25f * i, kTarget, 5});
  }

  static taxi::TaxiAgent Agent(bool ped, float ahead, float lateral, Vec3 velocity = {}, int32_t id = 1) {
    taxi::TaxiAgent a;
    a.ped = ped;
    a.agentId = id;
    a.position = {-lateral, kCabAlong + ahead, velocity.z};
    a.velocity = {-velocity.x, velocity.y};
    if (ped) a.halfWidth = a.halfLength = 0.4f;
    return a;
  }
  std::string Check(const taxi::TaxiAgent& a, bool checkQueued = false) {
    const taxi::TaxiAgent agents[] = {a};
    return std::string(
        taxi::CheckLaneChangeClearance(route_, kCabAlong, plan_, agents, queue_, 0, kTarget, checkQueued));
  }
};

TEST_F(LaneChangeClearance, Vehicles) {
  struct Case {
    const char* name;
    taxi::TaxiAgent agent;
    bool checkQueued;
    std::string want;
  } cases[] = {
      // 5 x 1.5 + 2.5 + 2.5 + 8 = 20.5 m of room needed ahead.
      {"in the pass lane 20 m ahead", Agent(false, 20, 3), false, "target lane busy"},
      {"in the pass lane 20.6 m ahead", Agent(false, 20.6f, 3), false, ""},
      {"in the cab's lane 20 m ahead", Agent(false, 20, 0), false, "merge busy"},
      {"far to the side", Agent(false, 20, 7.1f), false, ""},
      {"5 m above the cab", Agent(false, 20, 3, {0, 0, 5}), false, ""},
      {"in the pass lane behind, coming up fast", Agent(false, -10, 3, {0, 15}), false, "target lane busy behind"},
      {"in the pass lane behind, keeping back", Agent(false, -10, 3, {0, 5}), false, ""},
      {"following in the cab's lane", Agent(false, -5, 0, {0, 5}), false, ""},
      {"queued blocker behind", Agent(false, -5, 1, {0, 5}, 7), true, "blocker behind too close"},
      {"queued blocker behind, queue not checked", Agent(false, -5, 1, {0, 5}, 7), false, ""},
      {"queued blocker ahead", Agent(false, 5, 1, {0, 5}, 7), true, ""},
      {"unqueued car with a queued car's lane", Agent(false, -5, 1, {0, 5}, 8), true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.agent, c.checkQueued), c.want) << c.name;
  EXPECT_EQ(taxi::CheckLaneChangeClearance(route_, kCabAlong, plan_, {}, queue_, 0, kTarget, true), "");

  // A car standing 35 m ahead in the pass lane is far enough now, not once
  // the cab has driven on for 3 s of the plan.
  const taxi::TaxiAgent standing = Agent(false, 35, 3);
  EXPECT_EQ(Check(standing), "");
  DriveOnFor(2);
  EXPECT_EQ(Check(standing), "");
  DriveOnFor(3.5f);
  EXPECT_EQ(Check(standing), "target lane busy");
}

TEST_F(LaneChangeClearance, Peds) {
  DriveOnFor(2);  // peds are followed over the plan's whole time
  struct Case {
    const char* name;
    taxi::TaxiAgent agent;
    std::string want;
  } cases[] = {
      // The band runs from 2.5 m right of the route to 2.5 m beyond the pass lane.
      {"3 m left, the side of the pass", Agent(true, 10, 3), "ped"},
      {"5.5 m left", Agent(true, 10, 5.5f), "ped"},
      {"5.6 m left", Agent(true, 10, 5.6f), ""},
      {"2.5 m right", Agent(true, 10, -2.5f), "ped"},
      {"3 m right", Agent(true, 10, -3), ""},
      {"4.5 m behind the cab", Agent(true, -4.5f, 0), "ped"},
      {"4.6 m behind the cab", Agent(true, -4.6f, 0), ""},
      {"8 m past the plan's end", Agent(true, 38, 0), "ped"},
      {"8.1 m past the plan's end", Agent(true, 38.1f, 0), ""},
      {"walking into the band within the plan", Agent(true, 10, -6, {2, 0}), "ped"},
      {"walking too slowly to reach it", Agent(true, 10, -6, {1, 0}), ""},
      {"on a bridge above", Agent(true, 10, 0, {0, 0, 4.5f}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(c.agent), c.want) << c.name;
  // The band follows the side of the pass.
  const taxi::TaxiAgent agents[] = {Agent(true, 10, -3)};
  EXPECT_EQ(taxi::CheckLaneChangeClearance(route_, kCabAlong, plan_, agents, queue_, 0, -3, false), "ped");
}

TEST(BuildOffsetPath, APointEveryFourMetresAndTheLastSample) {
  // A route heading +x: the left of it is +y.
  const std::vector<Vec3> route = {{0, 0, 1}, {100, 0, 1}};
  for (const int32_t last : {41, 40}) {
    PassPlanResult plan;
    for (int32_t i = 0; i <= last; ++i) plan.samples.push_back({0.05f * i, 0.5f * i, 0.1f * i, 10});
    std::vector<Vec3> path = {{9, 9, 9}}, base = {{9, 9, 9}};
    taxi::BuildOffsetPath(route, 2, plan, path, base);
    // Marks at 0, 4, ... 20 m; a last sample at 20.5 m adds one more.
    const std::vector<int32_t> picked =
        last == 41 ? std::vector<int32_t>{0, 8, 16, 24, 32, 40, 41} : std::vector<int32_t>{0, 8, 16, 24, 32, 40};
    ASSERT_EQ(path.size(), picked.size()) << last;
    ASSERT_EQ(base.size(), picked.size()) << last;
    for (size_t k = 0; k < picked.size(); ++k) {
      const taxi::PassPlanSample& s = plan.samples[picked[k]];
      EXPECT_FLOAT_EQ(base[k].x, 2 + s.distance) << k;
      EXPECT_EQ(base[k].y, 0.0f) << k;
      EXPECT_FLOAT_EQ(path[k].x, 2 + s.distance) << k;
      EXPECT_FLOAT_EQ(path[k].y, s.offset) << k;
      EXPECT_EQ(path[k].z, 1.0f) << k;
    }
  }
}

TEST(BuildOffsetPath, BasePointsLieOnABentRoute) {
  const std::vector<Vec3> route = {{0, 0, 0}, {0, 10, 0}, {10, 10, 2}};
  PassPlanResult plan;
  for (int32_t i = 0; i <= 30; ++i) plan.samples.push_back({0.05f * i, 0.5f * i, -2, 10});
  std::vector<Vec3> path, base;
  taxi::BuildOffsetPath(route, 1, plan, path, base);
  ASSERT_EQ(base.size(), 5u);  // 0, 4, 8, 12 m and the last sample at 15 m
  for (size_t k = 0; k < base.size(); ++k) {
    const taxi::PolylineProjection p = taxi::ProjectOntoPolyline(route, {base[k].x, base[k].y});
    EXPECT_NEAR(p.lateral, 0.0f, 1e-5f) << k;
    EXPECT_NEAR(std::hypot(path[k].x - base[k].x, path[k].y - base[k].y), 2.0f, 1e-5f) << k;
  }
  EXPECT_NEAR(base.back().x, 6.0f, 1e-5f);  // 16 m along: 6 m into the second leg
  EXPECT_NEAR(path.back().y, 8.0f, 1e-5f);  // 2 m right of it
}

}  // namespace
