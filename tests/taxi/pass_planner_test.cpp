#include "taxi/pass_planner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "taxi/footprint.h"
#include "taxi/pass_profile.h"
#include "taxi/route_geometry.h"
#include "taxi/route_scan.h"
#include "tests/taxi/drive_world.h"

namespace {

using taxi::LateralOffsetWindow;
using taxi::RouteScanResult;
using taxi::TaxiAgent;
using taxi::TaxiPassState;
using taxi::Vec3;
using taxi_test::CarAt;
using taxi_test::PedAt;

constexpr int32_t kBlocker = 7;

// The planner called once, with a cab at the start of a straight road heading
// +y at 8 m/s that wants 12, a car crawling at 3 m/s 20 m ahead in its lane
// that it has followed for 2 s, and the left lane free to 3.5 m.
struct Look {
  std::vector<Vec3> route = {{0, 0, 0}, {0, 300, 0}};
  std::vector<LateralOffsetWindow> windows = {{0, 300, 3.5f}};
  std::vector<TaxiAgent> agents = {CarAt(kBlocker, 20, 0, 3)};
  TaxiPassState pass;
  Vec3 cab{0, 0, 0};
  float speed = 8;
  float wanted = 12;
  float dt = 0.02f;
  bool roadOk = true;
  int32_t roadChecks = 0;
  void (*editScan)(RouteScanResult&) = nullptr;
  taxi::PassPlannerScratch scratch;

  Look() {
    pass.blockerId = kBlocker;
    pass.waitTime = 2;
  }

  int32_t Plan() {
    RouteScanResult scan = taxi::ScanRouteObstacles(route, cab, speed, agents, 0, 1);
    if (editScan != nullptr) editScan(scan);
    auto check = [this](std::span<const Vec3> path, std::span<const Vec3> base) {
      ++roadChecks;
      EXPECT_EQ(path.size(), base.size());
      return roadOk;
    };
    return taxi::PlanTaxiPass(pass, route, windows, cab, 0, 1, speed, wanted, agents, scan, dt, check, scratch);
  }
};

// A route that runs north for 40 m and then turns by `angle` (to the right
// when positive), or by `angle` three times, 8 m apart.
std::vector<Vec3> Bent(float angle, int32_t turns) {
  std::vector<Vec3> r = {{0, 0, 0}, {0, 40, 0}};
  float heading = 0;
  for (int32_t i = 0; i < turns; ++i) {
    heading += angle;
    const Vec3& p = r.back();
    const float leg = i + 1 == turns ? 260.0f : 8.0f;
    r.push_back({p.x + leg * std::sin(heading), p.y + leg * std::cos(heading), 0});
  }
  return r;
}

TEST(PlanTaxiPass, DecisionsWhileLooking) {
  struct Case {
    const char* name;
    void (*edit)(Look&);
    int32_t event;
    int32_t state;
    std::string reason;
  } cases[] = {
      {"a clear pass", [](Look&) {}, 1, taxi::kPassOut, "ok"},
      {"nothing ahead", [](Look& s) { s.agents.clear(); }, 0, taxi::kPassNone, "no blocker"},
      {"a ped ahead", [](Look& s) { s.agents = {PedAt(1, 12, 0)}; }, 0, taxi::kPassNone, "ped ahead"},
      {"a predicted crossing", [](Look& s) { s.editScan = [](RouteScanResult& r) { r.predicted = true; }; }, 0,
       taxi::kPassNone, "crossing traffic"},
      {"an obstacle no longer in the list",
       [](Look& s) { s.editScan = [](RouteScanResult& r) { r.agentId = 99; }; }, 0, taxi::kPassNone,
       "crossing traffic"},
      {"7.9 m/s wanted", [](Look& s) { s.wanted = 7.9f; }, 0, taxi::kPassNone, "slow stretch"},
      {"8 m/s wanted, blocker at 4.8", [](Look& s) { s.wanted = 8, s.agents[0].velocity.y = 4.8f; }, 0,
       taxi::kPassNone, "blocker not slow"},
      {"8 m/s wanted, blocker at 4.7", [](Look& s) { s.wanted = 8, s.agents[0].velocity.y = 4.7f; }, 1,
       taxi::kPassOut, "ok"},
      {"no window, blocker on the line", [](Look& s) { s.windows.clear(); }, 0, taxi::kPassNone, "no lane"},
      // The queue's front is 22.5 m ahead.
      {"window ending 15 m past the queue's front", [](Look& s) { s.windows = {{0, 37.5f, 3.5f}}; }, 0,
       taxi::kPassNone, "no lane"},
      {"window ending 16 m past the queue's front", [](Look& s) { s.windows = {{0, 38.5f, 3.5f}}; }, 0,
       taxi::kPassWait, "lane ends"},
      {"squeeze offset -1.7", [](Look& s) { s.windows.clear(), s.agents[0].position.x = -1.0f; }, 0,
       taxi::kPassNone, "no lane"},
      {"squeeze offset -1.3", [](Look& s) { s.windows.clear(), s.agents[0].position.x = -1.4f; }, 1,
       taxi::kPassOut, "squeeze"},
      {"squeeze offset +1.3", [](Look& s) { s.windows.clear(), s.agents[0].position.x = 1.4f; }, 1,
       taxi::kPassOut, "squeeze"},
      {"no squeeze past two",
       [](Look& s) {
         s.windows.clear();
         s.agents = {CarAt(kBlocker, 20, 1.4f, 3), CarAt(8, 28, 1.4f, 3)};
       },
       0, taxi::kPassNone, "no lane"},
      {"cooling down", [](Look& s) { s.pass.cooldown = 1; }, 0, taxi::kPassWait, "cooldown"},
      {"just behind it", [](Look& s) { s.pass.waitTime = 0; }, 0, taxi::kPassWait, "timer"},
      {"a new blocker", [](Look& s) { s.pass.blockerId = 5; }, 0, taxi::kPassWait, "timer"},
      {"too fast", [](Look& s) { s.speed = 18.6f; }, 0, taxi::kPassWait, "too fast"},
      {"far behind it", [](Look& s) { s.editScan = [](RouteScanResult& r) { r.gap = 61; }; }, 0, taxi::kPassWait,
       "far"},
      {"between plans", [](Look& s) { s.pass.planTimer = 0.05f; }, 0, taxi::kPassWait, "none"},
      {"a window too short for the pass", [](Look& s) { s.windows = {{0, 60, 3.5f}}; }, 0, taxi::kPassWait,
       "lane ends"},
      {"a route too short for the pass", [](Look& s) { s.route = {{0, 0, 0}, {0, 45, 0}}; }, 0, taxi::kPassWait,
       "lane ends"},
      {"0.2 rad between two segments", [](Look& s) { s.route = Bent(0.2f, 1); }, 0, taxi::kPassWait, "bend"},
      {"-0.2 rad between two segments", [](Look& s) { s.route = Bent(-0.2f, 1); }, 0, taxi::kPassWait, "bend"},
      {"0.14 rad between two segments", [](Look& s) { s.route = Bent(0.14f, 1); }, 1, taxi::kPassOut, "ok"},
      {"0.36 rad in three turns", [](Look& s) { s.route = Bent(0.12f, 3); }, 0, taxi::kPassWait, "bend"},
      {"an oncoming car in the pass lane",
       [](Look& s) { s.agents.push_back(CarAt(9, 70, 3.5f, -10)); }, 0, taxi::kPassWait, "target lane busy"},
      {"no road beside the lane", [](Look& s) { s.roadOk = false; }, 0, taxi::kPassWait, "static obstacle"},
      {"a pass lane too narrow", [](Look& s) { s.windows = {{0, 300, 2.0f}}; }, 0, taxi::kPassWait,
       "blocker too close"},
  };
  for (const Case& c : cases) {
    Look s;
    c.edit(s);
    EXPECT_EQ(s.Plan(), c.event) << c.name;
    EXPECT_EQ(s.pass.state, c.state) << c.name;
    EXPECT_EQ(std::string(s.pass.reason), c.reason) << c.name;
    // The road is asked only once everything else allows the pass.
    EXPECT_EQ(s.roadChecks, c.event == 1 || c.reason == "static obstacle" ? 1 : 0) << c.name;
    if (c.state == taxi::kPassNone) {
      EXPECT_EQ(s.pass.lateralOffset, 0.0f) << c.name;
    }
    if (c.event == 0) {
      EXPECT_EQ(s.pass.passSpeedCap, 1e9f) << c.name;
      EXPECT_EQ(s.pass.startCount, 0) << c.name;
    }
  }
}

TEST(PlanTaxiPass, ForgetsTheBlockerWhenThereIsNoneToPass) {
  for (const char* why : {"no blocker", "slow stretch", "blocker not slow"}) {
    Look s;
    s.pass.state = taxi::kPassWait;
    if (std::string(why) == "no blocker") s.agents.clear();
    if (std::string(why) == "slow stretch") s.wanted = 5;
    if (std::string(why) == "blocker not slow") s.agents[0].velocity.y = 9;
    s.Plan();
    EXPECT_EQ(s.pass.reason, why);
    EXPECT_EQ(s.pass.blockerId, -1) << why;
    EXPECT_EQ(s.pass.waitTime, 0.0f) << why;
    EXPECT_EQ(s.pass.state, taxi::kPassNone) << why;
  }
}

TEST(PlanTaxiPass, StartRecordsThePass) {
  Look s;
  ASSERT_EQ(s.Plan(), 1);
  const TaxiPassState& p = s.pass;
  EXPECT_EQ(p.startCount, 1);
  EXPECT_EQ(p.targetOffset, 3.5f);
  EXPECT_EQ(p.blockerModel, CarAt(kBlocker, 0, 0).model);
  EXPECT_EQ(p.progress, 0.0f);
  EXPECT_EQ(p.stateTime, 0.0f);
  EXPECT_FLOAT_EQ(p.planTimer, 0.1f);
  EXPECT_FLOAT_EQ(p.pathCheckTimer, 0.5f);
  EXPECT_FLOAT_EQ(p.startGap, 15.0f);
  EXPECT_EQ(p.startSpeed, 8.0f);
  EXPECT_EQ(p.startBlockerSpeed, 3.0f);
  // The move out is as long as one of the paces tried makes it.
  bool paced = false;
  for (float pace = 12; pace >= 3; pace -= 1) paced = paced || p.outLength == taxi::PassMoveLength(3.5f, pace, 10);
  EXPECT_TRUE(paced) << p.outLength;
  EXPECT_FLOAT_EQ(p.profile.length, p.outLength);
  EXPECT_GT(p.planEndDistance, 20.0f);
  EXPECT_GT(p.planEndTime, 0.0f);
  EXPECT_FLOAT_EQ(p.passSpeedCap, std::min(taxi::PassProfileSpeedLimit(p.profile), 18.0f));
  EXPECT_EQ(p.lateralOffset, 0.0f);  // the move starts where the cab is
  EXPECT_FALSE(p.squeeze);
  ASSERT_EQ(p.queue.size(), 1u);
  EXPECT_EQ(p.queue[0], kBlocker);
}

TEST(PlanTaxiPass, MoveLengths) {
  struct Case {
    float offset, speed, shortest, want;
  } cases[] = {
      {4, 10, 10, 27.74f},  // sqrt(4 x 5.7735 / 3) x 10
      {-4, 10, 10, 27.74f},
      {1, 5, 10, 10},       // raised to the shortest
      {1, 2, 6, 6},         // a squeeze may be shorter
      {30, 18, 10, 45},     // and no move is longer than 45 m
  };
  for (const Case& c : cases)
    EXPECT_NEAR(taxi::PassMoveLength(c.offset, c.speed, c.shortest), c.want, 0.01f) << c.offset << " " << c.speed;

  // A 4 m move at pace 10 through the planner.
  Look s;
  s.windows = {{0, 300, 4}};
  s.wanted = 10;
  ASSERT_EQ(s.Plan(), 1) << s.pass.reason;
  EXPECT_NEAR(s.pass.outLength, 27.74f, 0.01f);
}

TEST(PlanTaxiPass, SqueezePlansAtEightAtMost) {
  Look s;
  s.windows.clear();
  s.agents[0].position.x = -1.4f;  // 1.4 m left
  s.wanted = 14;
  ASSERT_EQ(s.Plan(), 1);
  EXPECT_TRUE(s.pass.squeeze);
  EXPECT_NEAR(s.pass.targetOffset, -1.3f, 1e-5f);
  EXPECT_NEAR(s.pass.squeezeWindow.offset, -1.3f, 1e-5f);
  EXPECT_EQ(s.pass.squeezeWindow.from, -1.0f);
  EXPECT_EQ(s.pass.squeezeWindow.to, 301.0f);
  EXPECT_FLOAT_EQ(s.pass.outLength, taxi::PassMoveLength(1.3f, 8, 6));
  // Driving it, the cab is held to 8 m/s.
  s.Plan();
  EXPECT_EQ(s.pass.state, taxi::kPassOut);
  EXPECT_LE(s.pass.passSpeedCap, 8.0f);
}

// A squeeze that ended in an abort must not make the next pass, through a
// window, a squeeze too: that one would run on past the window's end.
TEST(PlanTaxiPass, TheSqueezeFlagFollowsTheLaneOfEachLook) {
  Look s;
  s.pass.squeeze = true;  // left over
  s.windows = {{0, 60, 3.5f}};
  EXPECT_EQ(s.Plan(), 0);
  EXPECT_EQ(s.pass.reason, "lane ends");
  EXPECT_FALSE(s.pass.squeeze);

  Look t;
  t.pass.squeeze = true;
  ASSERT_EQ(t.Plan(), 1);
  EXPECT_EQ(t.pass.reason, "ok");
  EXPECT_EQ(t.pass.targetOffset, 3.5f);
  t.Plan();
  EXPECT_GT(t.pass.passSpeedCap, 8.0f);
}

TEST(PlanTaxiPass, QueueOfSlowCarsAhead) {
  struct Case {
    const char* name;
    std::vector<TaxiAgent> agents;
    std::vector<int32_t> queue;
    float length;
  } cases[] = {
      {"one car", {CarAt(kBlocker, 20, 0, 3)}, {kBlocker}, 0},
      // Rears 1 m inside the front before them and up to 15 m beyond it.
      {"three in a line",
       {CarAt(12, 44.5f, 0.5f, 2), CarAt(kBlocker, 20, 0, 3), CarAt(11, 26, 0, 3)},
       {kBlocker, 11, 12},
       24.5f},
      {"one 15.1 m beyond the front", {CarAt(kBlocker, 20, 0, 3), CarAt(11, 40.1f, 0, 3)}, {kBlocker}, 0},
      {"one in the next lane", {CarAt(kBlocker, 20, 0, 3), CarAt(11, 28, 1.6f, 3)}, {kBlocker}, 0},
      {"one not slow", {CarAt(kBlocker, 20, 0, 3), CarAt(11, 28, 0, 7.3f)}, {kBlocker}, 0},
      {"a ped", {CarAt(kBlocker, 20, 0, 3), PedAt(11, 24, 0)}, {kBlocker}, 0},
  };
  for (const Case& c : cases) {
    Look s;
    s.agents = c.agents;
    s.Plan();
    EXPECT_EQ(s.pass.queue, c.queue) << c.name;
    EXPECT_EQ(s.pass.queueCount, static_cast<int32_t>(c.queue.size())) << c.name;
    EXPECT_NEAR(s.pass.queueLength, c.length, 1e-4f) << c.name;
  }

  // Twelve cars nose to tail: nine at most.
  Look nine;
  nine.agents.clear();
  for (int32_t i = 0; i < 12; ++i) nine.agents.push_back(CarAt(20 + i, 20 + 6.0f * i, 0, 2));
  nine.pass.blockerId = 20;
  nine.Plan();
  EXPECT_EQ(nine.pass.queueCount, 9);
  EXPECT_NEAR(nine.pass.queueLength, 48.0f, 1e-4f);
  // 14 m apart: the eighth would end 103 m from the blocker's rear.
  Look long_;
  long_.agents.clear();
  for (int32_t i = 0; i < 12; ++i) long_.agents.push_back(CarAt(20 + i, 20 + 14.0f * i, 0, 2));
  long_.pass.blockerId = 20;
  long_.Plan();
  EXPECT_EQ(long_.pass.queueCount, 7);
  EXPECT_NEAR(long_.pass.queueLength, 84.0f, 1e-4f);
}

// The cab must follow the blocker for 1.5 s before the first plan; then it
// plans no more often than every 0.1 s.
TEST(PlanTaxiPass, FollowsForATimeThenPlansEveryTenthOfASecond) {
  Look s;
  s.pass = TaxiPassState{};
  s.roadOk = false;  // every plan gets as far as the road and no further
  s.dt = 0.03f;
  std::vector<float> plans;
  float t = 0;
  for (int32_t frame = 0; frame < 100; ++frame) {
    const int32_t before = s.roadChecks;
    const float waited = s.pass.waitTime + s.dt;
    EXPECT_EQ(s.Plan(), 0);
    t += s.dt;
    if (waited < 1.5f) {
      EXPECT_EQ(s.pass.reason, "timer") << frame;
      EXPECT_EQ(s.roadChecks, 0) << frame;
    }
    if (s.roadChecks > before) plans.push_back(t);
  }
  ASSERT_GE(plans.size(), 10u);
  EXPECT_NEAR(plans.front(), 1.5f, s.dt);
  for (size_t i = 1; i < plans.size(); ++i) {
    EXPECT_GE(plans[i] - plans[i - 1], 0.1f - 1e-4f) << i;
    EXPECT_LE(plans[i] - plans[i - 1], 0.1f + s.dt + 1e-4f) << i;
  }
  EXPECT_EQ(s.pass.reason, "static obstacle");
}

// Moving out with room to brake back behind the car (15 m at 8 m/s), a failed
// re-check sends the cab back to its lane.
TEST(PlanTaxiPass, ReChecksWhileMovingOut) {
  struct Case {
    const char* name;
    void (*change)(Look&);
    std::string reason;
  } cases[] = {
      {"the window now ends sooner", [](Look& s) { s.windows = {{0, 40, 3.5f}}; }, "lane ends"},
      {"the road is now blocked", [](Look& s) { s.roadOk = false, s.pass.pathCheckTimer = 0; }, "static obstacle"},
      {"the road blocked, not yet due for a look", [](Look& s) { s.roadOk = false; }, ""},
      {"a ped steps into the pass lane", [](Look& s) { s.agents.push_back(PedAt(1, 30, 3.5f)); }, "ped"},
      {"the blocker speeds up by 2.1 m/s", [](Look& s) { s.agents[0].velocity.y = 5.1f; }, "blocker sped up"},
      {"the blocker speeds up by 2 m/s", [](Look& s) { s.agents[0].velocity.y = 5.0f; }, ""},
  };
  for (const Case& c : cases) {
    Look s;
    ASSERT_EQ(s.Plan(), 1) << c.name;
    s.pass.planTimer = 0;
    c.change(s);
    const int32_t event = s.Plan();
    EXPECT_FLOAT_EQ(s.pass.planTimer, 0.1f) << c.name;
    if (c.reason.empty()) {
      EXPECT_EQ(event, 0) << c.name;
      EXPECT_EQ(s.pass.state, taxi::kPassOut) << c.name;
      continue;
    }
    EXPECT_EQ(event, 2) << c.name;
    EXPECT_EQ(s.pass.state, taxi::kPassAbort) << c.name;
    EXPECT_EQ(std::string(s.pass.reason), c.reason) << c.name;
    EXPECT_FALSE(s.pass.hold) << c.name;
    EXPECT_EQ(s.pass.abortCount, 1) << c.name;
    EXPECT_EQ(s.pass.progress, 0.0f) << c.name;
    // Back from where the move out had got to, 0.16 m into it, still
    // heading out.
    EXPECT_NEAR(s.pass.profile.c0, 0.0f, 1e-4f) << c.name;
    EXPECT_GT(s.pass.profile.c1, 0.0f) << c.name;
    EXPECT_NE(taxi::FormatTaxiPassEvent(event, s.pass, s.speed).find("reason=" + c.reason + " "), std::string::npos)
        << c.name;
  }
}

TEST(PlanTaxiPass, StopsShortOfTheBlockersTail) {
  struct Case {
    const char* name;
    float ahead;
    bool stop;
  } cases[] = {
      {"footprints 0.2 m apart", 5.2f, true},
      {"footprints 0.5 m apart", 5.5f, false},
      {"behind the cab", -5.2f, false},
  };
  for (const Case& c : cases) {
    Look s;
    s.pass.state = taxi::kPassOut;
    s.pass.targetOffset = 3.5f;
    s.pass.profile = taxi::PlanMinimumJerkProfile(0, 0, 0, 3.5f, 30);
    s.pass.planTimer = 1;  // no re-check in this frame
    s.agents = {CarAt(kBlocker, c.ahead, 0, 0)};
    s.speed = 0;
    s.Plan();
    EXPECT_EQ(s.pass.stop, c.stop) << c.name;
  }
}

TEST(PlanTaxiPass, ABlockerOutOfSightGoesOnAsLastSeen) {
  Look s;
  ASSERT_EQ(s.Plan(), 1);
  s.agents.clear();
  s.dt = 0.5f;
  s.pass.planTimer = 1;
  s.Plan();
  EXPECT_FLOAT_EQ(s.pass.blockerPosition.y, 21.5f);
  EXPECT_EQ(s.pass.state, taxi::kPassOut);
}

TEST(PlanTaxiPass, TooShortARouteOnlyKeepsTheOffset) {
  Look s;
  s.route = {{0, 0, 0}};
  s.pass.state = taxi::kPassBeside;
  s.pass.targetOffset = 3;
  s.pass.cooldown = 1;
  EXPECT_EQ(s.Plan(), 0);
  EXPECT_EQ(s.pass.lateralOffset, 3.0f);
  EXPECT_FLOAT_EQ(s.pass.cooldown, 0.98f);
  EXPECT_EQ(s.pass.state, taxi::kPassBeside);
}

// ---- Whole passes, driven by the motion decision over the frames ----

struct Event {
  int32_t event;
  float time;
  std::string line;
};

// A cab at 4 m/s wanting 12 behind a car crawling at 4 m/s 25 m ahead, the
// left lane free to 3.5 m.
taxi_test::DriveWorld PassWorld() {
  taxi_test::DriveWorld w;
  w.windows = {{0, 600, 3.5f}};
  w.agents = {CarAt(kBlocker, 25, 0, 4)};
  w.speed = 4;
  w.target = 12;
  return w;
}

// Runs until `until` holds or the time is up; the pass events on the way with
// their log lines.
template <typename Until>
std::vector<Event> Drive(taxi_test::DriveWorld& w, float seconds, Until until) {
  std::vector<Event> events;
  const float end = w.time + seconds;
  while (w.time < end) {
    const taxi::TaxiMotionResult& r = w.Step();
    if (r.passEvent != 0) events.push_back({r.passEvent, w.time, taxi::FormatTaxiPassEvent(r.passEvent, w.pass, w.speed)});
    const TaxiAgent* b = w.Agent(kBlocker);
    if (b != nullptr) {
      EXPECT_GT(taxi::TaxiFootprintGap(w.cab, w.forward, *b), 0.0f) << "touched the blocker at " << w.time;
    }
    if (until(w)) break;
  }
  return events;
}

TEST(PassScenario, StartThenDone) {
  taxi_test::DriveWorld w = PassWorld();
  std::vector<int32_t> states = {w.pass.state};
  float widest = 0;
  const std::vector<Event> events = Drive(w, 40, [&](taxi_test::DriveWorld& world) {
    if (world.pass.state != states.back()) states.push_back(world.pass.state);
    widest = std::max(widest, world.pass.lateralOffset);
    return world.pass.doneCount > 0;
  });
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, 1);
  EXPECT_EQ(events[0].line.rfind("Taxi pass: start #1 blocker model=147 queue=1 (5 m) gap=", 0), 0u) << events[0].line;
  EXPECT_EQ(events[1].event, 3);
  EXPECT_EQ(events[1].line.rfind("Taxi pass: done #1 blocker model=147 speed=", 0), 0u) << events[1].line;
  EXPECT_EQ(w.pass.reason, "done");
  EXPECT_EQ(states, (std::vector<int32_t>{taxi::kPassNone, taxi::kPassWait, taxi::kPassOut, taxi::kPassBeside,
                                          taxi::kPassBack, taxi::kPassNone}));
  EXPECT_FLOAT_EQ(widest, 3.5f);
  EXPECT_EQ(w.pass.lateralOffset, 0.0f);
  EXPECT_TRUE(w.pass.queue.empty());
  EXPECT_EQ(w.pass.blockerId, -1);
  EXPECT_EQ(w.pass.abortCount, 0);
  // The cab is ahead of the car it passed.
  EXPECT_GT(w.cab.y, w.Agent(kBlocker)->position.y + 5);
}

TEST(PassScenario, BlockerSpeedsUpAlongsideTheCab) {
  taxi_test::DriveWorld w = PassWorld();
  // Alongside, the car speeds up to 6.5 m/s.
  std::vector<Event> events = Drive(w, 40, [](taxi_test::DriveWorld& world) {
    return world.pass.state == taxi::kPassBeside;
  });
  ASSERT_EQ(events.size(), 1u);
  w.Agent(kBlocker)->velocity.y = 6.5f;
  const std::vector<Event> abort = Drive(w, 1, [](taxi_test::DriveWorld& world) { return world.pass.abortCount > 0; });
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(abort[0].event, 2);
  EXPECT_EQ(abort[0].line.rfind("Taxi pass: abort #1 reason=blocker sped up blocker model=147 lateral=3.5 speed=", 0),
            0u)
      << abort[0].line;
  EXPECT_TRUE(abort[0].line.ends_with(" (falling back behind it)")) << abort[0].line;
  EXPECT_TRUE(w.pass.hold);
  EXPECT_EQ(w.pass.state, taxi::kPassAbort);

  // It falls back in the pass lane and returns once the car's rear is 3 m
  // ahead of its front.
  float heldUntil = -1;
  const std::vector<Event> none = Drive(w, 20, [&](taxi_test::DriveWorld& world) {
    if (world.pass.hold) {
      EXPECT_FLOAT_EQ(world.pass.lateralOffset, 3.5f);
      EXPECT_LE(world.pass.passSpeedCap, 3.5f);
    } else if (heldUntil < 0) {
      heldUntil = world.time;
      const float gap = world.Agent(kBlocker)->position.y - 2.5f - (world.CabAlong() + 2.5f);
      EXPECT_GE(gap, 3.0f - 0.2f);
      EXPECT_LT(gap, 3.5f);
    }
    return world.pass.state == taxi::kPassNone;
  });
  EXPECT_TRUE(none.empty());
  ASSERT_GT(heldUntil, 0.0f);
  EXPECT_EQ(w.pass.state, taxi::kPassNone);
  EXPECT_FLOAT_EQ(w.pass.cooldown, 3.0f);
  EXPECT_EQ(w.pass.lateralOffset, 0.0f);

  // The car is still slow for a cab that wants 12: a new pass, but only
  // after 3 s.
  const float ended = w.time;
  bool cooled = false;
  const std::vector<Event> again = Drive(w, 20, [&](taxi_test::DriveWorld& world) {
    cooled = cooled || world.pass.reason == "cooldown";
    return world.pass.startCount > 1;
  });
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].event, 1);
  EXPECT_GE(again[0].time - ended, 3.0f);
  EXPECT_TRUE(cooled);
}

TEST(PassScenario, ABusyPassLaneSendsTheCabBack) {
  taxi_test::DriveWorld w = PassWorld();
  Drive(w, 40, [](taxi_test::DriveWorld& world) { return world.pass.state == taxi::kPassOut; });
  ASSERT_EQ(w.pass.state, taxi::kPassOut);
  // An oncoming car shows up in the pass lane.
  w.agents.push_back(CarAt(9, w.CabAlong() + 60, 3.5f, -10));
  const float before = w.pass.lateralOffset;
  const std::vector<Event> abort = Drive(w, 1, [](taxi_test::DriveWorld& world) { return world.pass.abortCount > 0; });
  ASSERT_EQ(abort.size(), 1u);
  EXPECT_EQ(abort[0].line.rfind("Taxi pass: abort #1 reason=target lane busy blocker model=147 lateral=", 0), 0u)
      << abort[0].line;
  EXPECT_FALSE(abort[0].line.ends_with(")")) << abort[0].line;
  EXPECT_FALSE(w.pass.hold);
  // The move back starts where the move out had got to.
  EXPECT_NEAR(w.pass.profile.c0, before, 0.2f);
  w.agents.pop_back();
  Drive(w, 20, [](taxi_test::DriveWorld& world) { return world.pass.state == taxi::kPassNone; });
  EXPECT_EQ(w.pass.state, taxi::kPassNone);
  EXPECT_EQ(w.pass.lateralOffset, 0.0f);
  EXPECT_FLOAT_EQ(w.pass.cooldown, 3.0f);
}

// Too close to brake back behind the car, a failed re-check only changes the
// reason and the pass goes on.
TEST(PassScenario, TooCloseToTurnBackThePassGoesOn) {
  Look s;
  s.agents = {CarAt(kBlocker, 20, 0, 3)};
  ASSERT_EQ(s.Plan(), 1);
  // Suddenly 3 m behind the car's rear, still in the lane: the plan no
  // longer clears it.
  s.cab.y = 12;
  s.pass.planTimer = 0;
  EXPECT_EQ(s.Plan(), 0);
  EXPECT_EQ(s.pass.state, taxi::kPassOut);
  EXPECT_EQ(s.pass.reason, "blocker too close");
  EXPECT_EQ(s.pass.abortCount, 0);
  EXPECT_FALSE(s.pass.hold);
}

taxi::RouteProbeResult Probed(float metres, std::string_view verdict = "road", bool hit = false) {
  taxi::RouteProbeResult r;
  r.probedMetres = metres;
  r.verdict = verdict;
  r.hit = hit;
  return r;
}

TEST(IsPassPathDrivable, TheRoadTest) {
  const std::vector<Vec3> path = {{-3, 0, 1}, {-3, 4, 1}, {-3, 8, 1}};
  const std::vector<Vec3> base = {{0, 0, 1}, {0, 4, 1}, {0, 8, 1}};
  struct Case {
    const char* name;
    std::vector<Vec3> path, base;
    taxi::RouteProbeResult probe;
    float shiftedGround, laneGround;
    bool want;
  } cases[] = {
      {"road all the way", path, base, Probed(8), 0.5f, 0.2f, true},
      {"probed half a metre short", path, base, Probed(7.5f), 0, 0, true},
      {"probed 0.6 m short", path, base, Probed(7.4f), 0, 0, false},
      {"a hit", path, base, Probed(8, "road", true), 0, 0, false},
      {"a static obstacle", path, base, Probed(3, "static_obstacle", true), 0, 0, false},
      {"no ground known", path, base, Probed(0, "ground_unavailable"), 0, 0, false},
      {"a kerb 0.8 m high", path, base, Probed(8), 0.8f, 0, true},
      {"a drop of 0.81 m", path, base, Probed(8), -0.81f, 0, false},
      {"no ground under the path", path, base, Probed(8), NAN, 0, false},
      {"endless ground under the lane", path, base, Probed(8), 0, INFINITY, false},
      {"paths that do not pair up", path, {base[0], base[1]}, Probed(8), 0, 0, false},
      {"a single point", {path[0]}, {base[0]}, Probed(8), 0, 0, false},
  };
  for (const Case& c : cases) {
    int32_t probes = 0;
    auto probe = [&](std::span<const Vec3> p) {
      ++probes;
      EXPECT_EQ(p.size(), c.path.size());
      return c.probe;
    };
    // The shifted path lies at x = -3, the lane at x = 0; both are asked from
    // 3 m above the point. NaN stands for no ground found.
    auto ground = [&](Vec3 from) -> std::optional<float> {
      EXPECT_FLOAT_EQ(from.z, 4.0f);
      const float h = from.x < -1 ? c.shiftedGround : c.laneGround;
      if (std::isnan(h)) return std::nullopt;
      return h;
    };
    EXPECT_EQ(taxi::IsPassPathDrivable(c.path, c.base, probe, ground), c.want) << c.name;
    EXPECT_EQ(probes, c.path.size() == c.base.size() && c.path.size() >= 2 ? 1 : 0) << c.name;
  }
}

TEST(FormatTaxiPassEvent, Lines) {
  TaxiPassState s;
  s.startCount = 2;
  s.abortCount = 1;
  s.doneCount = 4;
  s.blockerModel = 150;
  s.queueCount = 2;
  s.blockerHalfLength = 2.5f;
  s.queueLength = 8.4f;
  s.startGap = 9.04f;
  s.startSpeed = 7.96f;
  s.startBlockerSpeed = 3;
  s.targetOffset = -3.5f;
  s.outLength = 31.14f;
  s.planEndDistance = 98.26f;
  s.planEndTime = 9.6f;
  s.reason = "merge busy";
  s.lateralOffset = 1.26f;
  EXPECT_EQ(taxi::FormatTaxiPassEvent(1, s, 8.0f),
            "Taxi pass: start #2 blocker model=150 queue=2 (13 m) gap=9.0 speed=8.0 blockerSpeed=3.0 offset=-3.5 "
            "shift=31.1 m plan=98.3 m / 9.6 s");
  EXPECT_EQ(taxi::FormatTaxiPassEvent(2, s, 10.04f),
            "Taxi pass: abort #1 reason=merge busy blocker model=150 lateral=1.3 speed=10.0");
  s.hold = true;
  s.reason = "blocker sped up";
  EXPECT_EQ(taxi::FormatTaxiPassEvent(2, s, 10.04f),
            "Taxi pass: abort #1 reason=blocker sped up blocker model=150 lateral=1.3 speed=10.0 (falling back behind "
            "it)");
  EXPECT_EQ(taxi::FormatTaxiPassEvent(3, s, 11.96f), "Taxi pass: done #4 blocker model=150 speed=12.0");
  EXPECT_EQ(taxi::FormatTaxiPassEvent(0, s, 1), "");
  EXPECT_EQ(taxi::FormatTaxiPassEvent(4, s, 1), "");
}

}  // namespace
