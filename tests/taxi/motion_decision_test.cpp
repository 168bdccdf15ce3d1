#include "taxi/motion_decision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "taxi/footprint.h"
#include "tests/support/allocation_count.h"
#include "tests/taxi/drive_world.h"

namespace {

using taxi::LateralOffsetWindow;
using taxi::TaxiAgent;
using taxi::TaxiMotionResult;
using taxi::TaxiPassState;
using taxi::Vec3;
using taxi_test::CarAt;
using taxi_test::DriveWorld;
using taxi_test::PedAt;

const std::vector<Vec3> kRoute = {{0, 0, 0}, {0, 300, 0}};

// One decision for a cab at `cab` heading +y, with its own scratch.
TaxiMotionResult Decide(TaxiPassState& s, const std::vector<TaxiAgent>& agents, Vec3 cab, float speed, float target,
                        float dt = 0.05f, const std::vector<LateralOffsetWindow>& windows = {}) {
  taxi::TaxiMotionScratch scratch;
  auto road = [](std::span<const Vec3>, std::span<const Vec3>) { return true; };
  return taxi::DecideTaxiMotion(kRoute, windows, cab, 0, 1, speed, target, agents, dt, s, road, scratch);
}

// The planner is handed the wanted speed, except that a drop below 2 m/s
// reaches it only after 3 s; the speed follows the drop at once. A parked car
// ahead with no pass lane shows which one the planner saw: "no lane" for a
// speed worth passing at, "slow stretch" below 8 m/s.
TEST(DecideTaxiMotion, ThePlannerSeesALowWantedSpeedOnlyAfterThreeSeconds) {
  const std::vector<TaxiAgent> parked = {CarAt(7, 18, 0)};
  TaxiPassState s;
  TaxiMotionResult r = Decide(s, parked, {0, 0, 0}, 10, 10, 0.25f);
  EXPECT_EQ(s.reason, "no lane");
  for (int32_t frame = 1; frame <= 13; ++frame) {
    r = Decide(s, parked, {0, 0, 0}, 10, 0, 0.25f);
    EXPECT_EQ(r.desiredSpeed, 0.0f) << frame;
    EXPECT_FLOAT_EQ(r.speed, 10 - 8 * 0.25f) << frame;
    EXPECT_EQ(s.reason, frame <= 12 ? "no lane" : "slow stretch") << frame;  // 12 x 0.25 s = 3 s
  }
  // Back above 2 m/s, the planner has it at once.
  Decide(s, parked, {0, 0, 0}, 10, 9, 0.25f);
  EXPECT_EQ(s.reason, "no lane");
  EXPECT_EQ(s.lowTargetTime, 0.0f);
  EXPECT_EQ(s.lastHighTarget, 9.0f);

  // At the start of a drive nothing was wanted before: a low speed at once.
  for (const float low : {0.0f, 1.9f}) {
    TaxiPassState fresh;
    Decide(fresh, parked, {0, 0, 0}, 0, low, 0.02f);
    EXPECT_EQ(fresh.reason, "slow stretch") << low;
  }
}

TEST(DecideTaxiMotion, OffTheLineCaps) {
  struct Case {
    float lateral, want;
  } cases[] = {{0, 20}, {-1.5f, 20}, {2.5f, 11}, {-2.5f, 11}, {4, 6.5f}, {10, 6.5f}};
  for (const Case& c : cases) {
    TaxiPassState s;
    const TaxiMotionResult r = Decide(s, {}, {-c.lateral, 5, 0}, 20, 20);
    EXPECT_NEAR(r.offLineDistance, std::fabs(c.lateral), 1e-5f) << c.lateral;
    EXPECT_NEAR(r.desiredSpeed, c.want, 1e-5f) << c.lateral;
    EXPECT_FALSE(r.yield) << c.lateral;
  }
}

// The line the cab should drive is the pass lane while it passes.
TEST(DecideTaxiMotion, OffTheLineOfThePass) {
  for (const float lateral : {3.0f, 0.5f}) {
    TaxiPassState s;
    s.state = taxi::kPassBeside;
    s.targetOffset = 3;
    s.blockerId = 7;
    s.startBlockerSpeed = 3;
    // The car 10 m behind, not yet cleared by 6 m.
    const TaxiMotionResult r = Decide(s, {CarAt(7, 20, 0, 3)}, {-lateral, 30, 0}, 18, 20);
    ASSERT_EQ(s.state, taxi::kPassBeside);
    EXPECT_NEAR(r.offLineDistance, 3 - lateral, 1e-5f);
    // 20 is capped at 18 during a pass; 2.5 m off its line, at 11.
    EXPECT_NEAR(r.desiredSpeed, lateral == 3 ? 18.0f : 11.0f, 1e-5f) << lateral;
  }
}

TEST(DecideTaxiMotion, AccelerationAndBraking) {
  struct Case {
    float speed, target, want;
  } cases[] = {
      {10, 5, 10 - 8 * 0.05f},    // more than 3 m/s too fast: 8 m/s^2
      {10, 8, 10 - 4.5f * 0.05f}, // else 4.5 m/s^2
      {10, 9.9f, 9.9f},
      {0, 10, 4.5f * 0.05f},
      {5, 5.1f, 5.1f},
  };
  for (const Case& c : cases) {
    TaxiPassState s;
    const TaxiMotionResult r = Decide(s, {}, {0, 5, 0}, c.speed, c.target);
    EXPECT_FLOAT_EQ(r.speed, c.want) << c.speed << " -> " << c.target;
    EXPECT_FLOAT_EQ(r.desiredSpeed, c.target) << c.speed << " -> " << c.target;
  }
}

TEST(DecideTaxiMotion, YieldsToTheObstacleAhead) {
  TaxiPassState s;
  const TaxiMotionResult r = Decide(s, {CarAt(7, 20, 0)}, {0, 0, 0}, 10, 15);
  EXPECT_TRUE(r.yield);
  EXPECT_TRUE(r.routeScan.limited);
  EXPECT_FLOAT_EQ(r.desiredSpeed, r.routeScan.cap);
  EXPECT_EQ(r.yieldSnapshot.agentId, 7);
  EXPECT_FALSE(r.yieldSnapshot.beside);
  // Within half a metre of the cap the cab does not count as yielding.
  TaxiPassState t;
  const TaxiMotionResult near = Decide(t, {CarAt(7, 20, 0)}, {0, 0, 0}, 4, r.routeScan.cap + 0.4f);
  EXPECT_FALSE(near.yield);
}

// Waiting to pass, the cab keeps 8 m behind the car instead of 3: close in
// it stands where it would otherwise still creep up.
TEST(DecideTaxiMotion, WaitingToPassKeepsEightMetresBack) {
  const std::vector<TaxiAgent> parked = {CarAt(7, 11, 0)};  // bumpers 6 m apart
  TaxiPassState none;
  const TaxiMotionResult free = Decide(none, parked, {0, 0, 0}, 0, 12);
  ASSERT_EQ(none.state, taxi::kPassNone);
  EXPECT_NEAR(free.desiredSpeed, std::sqrt(7.0f + 27.5625f) - 5.25f, 1e-5f);
  TaxiPassState wait;
  const TaxiMotionResult waiting = Decide(wait, parked, {0, 0, 0}, 0, 12, 0.05f, {{0, 300, 3.5f}});
  ASSERT_EQ(wait.state, taxi::kPassWait);
  EXPECT_EQ(waiting.yieldSnapshot.cap, 0.0f);
  EXPECT_EQ(waiting.desiredSpeed, 0.0f);
}

TEST(FindBlockerAhead, VehiclesBesideTheLane) {
  TaxiAgent angled = CarAt(3, 10, 2.5f);
  angled.forward = {std::sin(0.35f), std::cos(0.35f)};  // its nose turned into the lane
  TaxiAgent bridge = CarAt(4, 10, 2.5f);
  bridge.position.z = 4.5f;
  struct Case {
    const char* name;
    TaxiAgent agent;
    float cap;
  } cases[] = {
      // The footprints 0.4 m apart: squeeze past at 9 m/s.
      {"parked 2.5 m to the side", CarAt(1, 10, 2.5f), 9},
      {"parked 2.5 m to the other side", CarAt(1, 10, -2.5f), 9},
      {"parked 2.2 m to the side: in the lane", CarAt(1, 10, 2.2f), 1e9f},
      {"parked 3.1 m to the side: 1 m apart", CarAt(1, 10, 3.1f), 1e9f},
      {"a ped", PedAt(1, 10, 1.5f), 1e9f},
      // Touching: stop 1 m short at 3.5 m/s^2.
      {"angled into the lane", angled, std::sqrt(7.0f * (10 - 2.5f - 2.5f - 1))},
      {"26 m ahead", CarAt(1, 26, 2.5f), 1e9f},
      {"level with the cab", CarAt(1, 0, 2.5f), 9},
      {"behind the cab", CarAt(1, -0.1f, 2.5f), 1e9f},
      {"on a bridge", bridge, 1e9f},
  };
  for (const Case& c : cases) {
    const taxi::SideBlocker b = taxi::FindBlockerAhead(kRoute, {0, 0, 0}, std::span(&c.agent, 1));
    EXPECT_NEAR(b.cap, c.cap, 1e-4f) << c.name;
    if (c.cap < 1e9f) {
      EXPECT_EQ(b.agentId, c.agent.agentId) << c.name;
      EXPECT_EQ(b.model, c.agent.model) << c.name;
      EXPECT_LT(b.gap, 0.9f) << c.name;
    }
  }
  EXPECT_NEAR(taxi::FindBlockerAhead(kRoute, {0, 0, 0}, std::span(&cases[0].agent, 1)).gap, 0.4f, 1e-5f);
  // The lowest cap wins.
  const std::vector<TaxiAgent> both = {CarAt(1, 10, 2.5f), angled};
  EXPECT_EQ(taxi::FindBlockerAhead(kRoute, {0, 0, 0}, both).agentId, 3);
  // Too short a route: nothing.
  const std::vector<Vec3> point = {{0, 0, 0}};
  EXPECT_EQ(taxi::FindBlockerAhead(point, {0, 0, 0}, both).cap, 1e9f);
}

TEST(DecideTaxiMotion, ASideBlockerTakesTheSnapshotsPlace) {
  TaxiPassState s;
  // 2.7 m to the side: outside the lane the scan looks at, 0.6 m from the
  // cab's footprint.
  const TaxiMotionResult r = Decide(s, {CarAt(1, 10, 2.7f)}, {0, 0, 0}, 12, 12);
  EXPECT_TRUE(r.yield);
  EXPECT_EQ(r.desiredSpeed, 9.0f);
  EXPECT_TRUE(r.yieldSnapshot.beside);
  EXPECT_TRUE(r.yieldSnapshot.limited);
  EXPECT_FALSE(r.yieldSnapshot.stationary);
  EXPECT_NEAR(r.yieldSnapshot.gap, 0.6f, 1e-5f);  // the footprints' gap
  EXPECT_EQ(r.yieldSnapshot.agentId, 1);
  // The route scan itself saw nothing in the lane.
  EXPECT_FALSE(r.routeScan.limited);
  EXPECT_EQ(r.routeScan.nearestModel, CarAt(1, 0, 0).model);
}

TEST(IsClearBehindTaxi, TheStretchBehindTheCab) {
  TaxiAgent ped = PedAt(1, 39.2f, 0);
  struct Case {
    const char* name;
    TaxiAgent agent;
    bool routeClear, clear;
  } cases[] = {
      // The cab at 50; 5 m to back off: 2.5 + 2.5 + 5 + 3 = 13 m behind its centre.
      {"a car 13 m behind", CarAt(1, 37, 0), false, false},
      {"a car 13.1 m behind", CarAt(1, 36.9f, 0), true, true},
      {"a car 2.7 m to the side", CarAt(1, 45, 2.7f), false, false},
      {"a car 2.8 m to the side", CarAt(1, 45, 2.8f), true, true},
      {"a ped 10.8 m behind", ped, false, false},
      {"a car level with the cab", CarAt(1, 50, 0), false, false},
      {"a car just ahead", CarAt(1, 50.1f, 0), true, true},
      {"a car coming up fast", CarAt(1, 20, 0, 10), true, false},
      {"a car coming up slowly", CarAt(1, 20, 0, 5), true, true},
      {"a car ahead backing into it", CarAt(1, 53, 0, -5), true, true},
      {"a car crossing behind", {}, true, false},
  };
  cases[10].agent = CarAt(1, 46, -10);
  cases[10].agent.velocity = {-5, 0};  // toward the lane from the right
  for (const Case& c : cases) {
    const std::span<const TaxiAgent> one(&c.agent, 1);
    EXPECT_EQ(taxi::IsRouteClearBehind(kRoute, {0, 50, 0}, one, 5), c.routeClear) << c.name;
    EXPECT_EQ(taxi::IsClearBehindTaxi(kRoute, {0, 50, 0}, one, 5, 2), c.clear) << c.name;
  }
}

TEST(IsSameStoppedBlocker, WhatTheCabBackedAwayFrom) {
  TaxiMotionResult r;
  r.routeScan.limited = true;
  r.routeScan.agentId = 7;
  TaxiPassState s;
  s.reverseBlockerId = 7;
  s.reverseKind = 2;
  const std::vector<TaxiAgent> standing = {CarAt(7, 10, 0)};
  const std::vector<TaxiAgent> moving = {CarAt(7, 10, 0, 1)};
  EXPECT_TRUE(taxi::IsSameStoppedBlocker(r, s, standing));
  EXPECT_FALSE(taxi::IsSameStoppedBlocker(r, s, moving));
  EXPECT_FALSE(taxi::IsSameStoppedBlocker(r, s, {}));
  s.reverseBlockerId = 8;
  EXPECT_FALSE(taxi::IsSameStoppedBlocker(r, s, standing));
  // Any standing ped stands for the ped backed away from.
  const std::vector<TaxiAgent> ped = {PedAt(1, 10, 0)};
  r.routeScan.agentId = ped[0].agentId;
  s.reverseBlockerIsPed = true;
  EXPECT_TRUE(taxi::IsSameStoppedBlocker(r, s, ped));
  // A face-off lasts while the same car is ahead, moving or not.
  s.reverseKind = 1;
  s.reverseBlockerId = 7;
  r.routeScan.agentId = 7;
  EXPECT_TRUE(taxi::IsSameStoppedBlocker(r, s, moving));
  r.routeScan.predicted = true;
  EXPECT_FALSE(taxi::IsSameStoppedBlocker(r, s, moving));
}

// ---- Reversing over the frames ----

struct Reverse {
  int32_t event;
  float time;
  std::string reason;
};

template <typename Until>
std::vector<Reverse> Drive(DriveWorld& w, float seconds, Until until) {
  std::vector<Reverse> events;
  const float end = w.time + seconds;
  while (w.time < end - 1e-4f) {
    const TaxiMotionResult& r = w.Step();
    if (r.reverseEvent != 0) events.push_back({r.reverseEvent, w.time, std::string(r.reason)});
    EXPECT_GE(r.speed, -1.5f - 1e-4f);
    if (until(w)) break;
  }
  return events;
}

// A cab standing 2 m behind a parked car, wanting 10 m/s, no pass lane.
DriveWorld Stuck() {
  DriveWorld w;
  w.agents = {CarAt(7, 7, 0)};
  w.target = 10;
  w.dt = 0.05f;
  return w;
}

TEST(ReverseCycle, BacksOffHoldsAndTriesOnceMore) {
  DriveWorld w = Stuck();
  // 3 s standing, then back off at up to 1.5 m/s.
  std::vector<Reverse> ev = Drive(w, 10, [](DriveWorld& d) { return d.last.reverseEvent == 2; });
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, 1);
  EXPECT_EQ(ev[0].reason, "stopped vehicle");
  EXPECT_NEAR(ev[0].time, 3.0f, 0.06f);
  EXPECT_EQ(w.pass.reverseCount, 1);
  EXPECT_EQ(w.pass.reverseKind, 2);
  EXPECT_EQ(w.pass.reverseBlockerId, 7);
  EXPECT_FLOAT_EQ(w.pass.reverseStartGap, 2.0f);
  // Stopped braking in time for the 5 m: short of them.
  EXPECT_EQ(ev[1].event, 2);
  EXPECT_EQ(ev[1].reason, "distance");
  EXPECT_GT(w.pass.metresReversed, 4.5f);
  EXPECT_LT(w.pass.metresReversed, 5.0f);
  EXPECT_FLOAT_EQ(w.pass.reverseCooldown, 4.0f);

  // Then it holds: it does not move up to the car again.
  const float backedTo = w.CabAlong();
  ev = Drive(w, 1, [](DriveWorld&) { return false; });
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(w.pass.backState, 2);
  EXPECT_LE(w.last.desiredSpeed, 0.0f);
  EXPECT_LE(w.CabAlong(), backedTo);
  EXPECT_NEAR(w.speed, 0.0f, 1e-5f);

  // The car rolls back up to it and stands: once stuck for 3 s and the
  // cooldown over, a second reverse.
  w.Agent(7)->position.y = w.CabAlong() + 7;
  ev = Drive(w, 10, [](DriveWorld& d) { return d.last.reverseEvent == 1; });
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].reason, "stopped vehicle");
  EXPECT_EQ(w.pass.reverseCount, 2);
  Drive(w, 10, [](DriveWorld& d) { return d.last.reverseEvent == 2; });
  ASSERT_EQ(w.pass.reverseLeft, 0.0f);

  // No third one.
  w.Agent(7)->position.y = w.CabAlong() + 7;
  ev = Drive(w, 12, [](DriveWorld&) { return false; });
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(w.pass.backState, 2);
  EXPECT_EQ(w.pass.reverseCount, 2);

  // The count starts again once nothing is left to back away from.
  w.agents.clear();
  Drive(w, 0.05f, [](DriveWorld&) { return false; });
  EXPECT_EQ(w.pass.reverseCount, 0);
  EXPECT_EQ(w.pass.backState, 0);
  EXPECT_GT(w.last.desiredSpeed, 0.0f);
}

TEST(ReverseCycle, RefusedOnceWhileSomethingPassesBehind) {
  DriveWorld w = Stuck();
  Drive(w, 2.5f, [](DriveWorld&) { return false; });
  // A car crossing 4 m behind the cab from the right at 5 m/s, 12.5 m from
  // the lane when the cab has stood for 3 s.
  TaxiAgent crossing = CarAt(9, -4, -15);
  crossing.velocity = {-5, 0};
  crossing.forward = {-1, 0};
  w.agents.push_back(crossing);
  std::vector<Reverse> ev = Drive(w, 20, [](DriveWorld& d) { return d.last.reverseEvent == 1; });
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0].event, 4);
  EXPECT_EQ(ev[0].reason, "something behind");
  // Counted once for the whole wait, then the reverse once it has gone by.
  EXPECT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[1].event, 1);
  EXPECT_EQ(w.pass.reverseRefusalCount, 1);
  // It had just left the stretch behind the cab when the decision saw it,
  // one frame of 0.25 m ago.
  EXPECT_LT(w.Agent(9)->position.x, -2.7f);
  EXPECT_GE(w.Agent(9)->position.x, -3.0f - 1e-4f);
}

TEST(ReverseCycle, EndsEarly) {
  struct Case {
    const char* name;
    void (*change)(DriveWorld&);
    int32_t event;
    std::string reason;
  } cases[] = {
      {"the car drives off", [](DriveWorld& w) { w.Agent(7)->velocity.y = 3; }, 2, "blocker moved"},
      {"a car comes up behind",
       [](DriveWorld& w) { w.agents.push_back(CarAt(9, w.CabAlong() - 12, 0, 2)); }, 3, "something behind"},
  };
  for (const Case& c : cases) {
    DriveWorld w = Stuck();
    Drive(w, 10, [](DriveWorld& d) { return d.last.reverseEvent == 1; });
    Drive(w, 0.5f, [](DriveWorld&) { return false; });
    ASSERT_LT(w.speed, -0.5f) << c.name;
    c.change(w);
    const std::vector<Reverse> ev = Drive(w, 0.05f, [](DriveWorld&) { return false; });
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].event, c.event) << c.name;
    EXPECT_EQ(ev[0].reason, c.reason) << c.name;
    EXPECT_EQ(w.pass.reverseLeft, 0.0f) << c.name;
    EXPECT_FLOAT_EQ(w.pass.reverseCooldown, 4.0f) << c.name;
    EXPECT_EQ(w.pass.reverseAbortCount, c.event == 3 ? 1 : 0) << c.name;
    // An abort stops the cab going backwards at once.
    if (c.event == 3) {
      EXPECT_EQ(w.speed, 0.0f) << c.name;
    }
  }
}

TEST(ReverseCycle, WhatItBacksAwayFrom) {
  TaxiAgent oncoming = CarAt(7, 10, 0);
  oncoming.forward = {0, -1};
  TaxiAgent aiDriven = CarAt(7, 7, 0);
  aiDriven.drivenByAiPed = true;
  struct Case {
    const char* name;
    TaxiAgent agent;
    std::vector<LateralOffsetWindow> windows;
    std::string reason;
  } cases[] = {
      {"a parked car", CarAt(7, 7, 0), {}, "stopped vehicle"},
      {"an oncoming car, 5 m apart", oncoming, {}, "face to face with an oncoming car"},
      {"a ped standing in the lane", PedAt(1, 5, 0), {}, "ped standing in the lane"},
      // Queued traffic is backed away from only where the cab may then go
      // round it.
      {"traffic with a pass lane", aiDriven, {{0, 300, 3.5f}}, "stopped traffic (pass lane here)"},
      {"traffic without one", aiDriven, {}, ""},
  };
  for (const Case& c : cases) {
    DriveWorld w = Stuck();
    w.agents = {c.agent};
    w.windows = c.windows;
    const std::vector<Reverse> ev = Drive(w, 6, [](DriveWorld& d) { return d.last.reverseEvent == 1; });
    if (c.reason.empty()) {
      EXPECT_TRUE(ev.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(ev.size(), 1u) << c.name;
    EXPECT_EQ(ev[0].reason, c.reason) << c.name;
    EXPECT_EQ(w.pass.reverseBlockerIsPed, c.agent.ped) << c.name;
  }

  // The face-off ends when the other car turns away.
  DriveWorld w = Stuck();
  w.agents = {oncoming};
  Drive(w, 6, [](DriveWorld& d) { return d.last.reverseEvent == 1; });
  ASSERT_EQ(w.pass.reverseKind, 1);
  w.Agent(7)->forward = {0, 1};
  const std::vector<Reverse> over = Drive(w, 0.05f, [](DriveWorld&) { return false; });
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].reason, "face-off over");
}

// A cab told to stand does not back away from what stands in front of it.
TEST(ReverseCycle, NotWhileTheCabIsToldToStand) {
  DriveWorld w = Stuck();
  w.target = 0;
  EXPECT_TRUE(Drive(w, 8, [](DriveWorld&) { return false; }).empty());
  EXPECT_EQ(w.pass.reverseCount, 0);
}

TEST(DecideTaxiMotion, ADrivenFrameAllocatesNothingOnceWarm) {
  DriveWorld w;
  w.windows = {{0, 600, 3.5f}};
  w.agents = {CarAt(7, 25, 0, 4), CarAt(8, 60, -3.5f, 9), PedAt(1, 80, 8)};
  w.speed = 4;
  w.target = 12;
  // A whole pass to let every buffer grow, then a second one counted.
  while (w.pass.doneCount == 0 && w.time < 40) w.Step();
  ASSERT_EQ(w.pass.doneCount, 1);
  w.Agent(7)->position.y = w.CabAlong() + 25;
  w.Agent(8)->position.y = w.CabAlong() + 60;
  testing_support::StartCountingAllocations();
  int32_t frames = 0;
  while (w.pass.doneCount == 1 && w.time < 80) {
    w.Step();
    ++frames;
  }
  const int64_t allocations = testing_support::StopCountingAllocations();
  EXPECT_EQ(w.pass.doneCount, 2);
  EXPECT_GT(frames, 100);
  EXPECT_EQ(allocations, 0);
}

}  // namespace
