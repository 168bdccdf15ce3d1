// One driven frame of the cab: the agents collected over the pools, the
// route scanned, the planner looking for a pass (its look is due every
// frame), the speed and yaw rate written back. Measured on the taxi street
// with 60 vehicles within reach along a 24-point route, against a
// hand-written loop that projects every agent onto the route once; the ratio
// is printed at the end. A second run without planning or logging counts the
// heap allocations per driven frame once the lists have grown (the counter
// "allocs_per_frame", 0 expected).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "platform/clock.h"
#include "taxi/native_drive.h"
#include "taxi/state.h"
#include "tests/support/allocation_count.h"
#include "tests/support/taxi_world.h"

namespace {

constexpr int32_t kSlots = 110;
constexpr int32_t kInReach = 60;

struct Street {
  std::unique_ptr<taxiworld::TaxiWorld> world;
  std::vector<taxi::Vec3> route;
  std::vector<taxi::TaxiAgent> agents;
  taxi::TaxiPassState due;  // waiting behind the slow car, a look due now
};

// The cab at the origin heading +y at 10 m/s, a slow car 20 m ahead in its
// lane, the lane on the left as the step's window, and 59 more vehicles
// round the route: the lanes on either side and beyond them. No player: the
// road test counts every sample as road.
Street& TheStreet() {
  static Street& street = *[] {
    auto* made = new Street;
    Street& s = *made;
    s.world = std::make_unique<taxiworld::TaxiWorld>(kSlots, 8);
    sim::TaxiStreet& st = s.world->street();
    st.RemovePlayer();
    CVehicle* slow = st.AddVehicle(150, {0, 20, 0});
    sim::TaxiStreet::SetMoveSpeed(slow, {0, 0.06f});
    for (int32_t i = 1; i < kInReach; ++i) {
      const float side = i % 2 ? -4.0f - static_cast<float>(i % 3) * 3.0f : 9.0f + static_cast<float>(i % 4) * 3.0f;
      CVehicle* v = st.AddVehicle(static_cast<int16_t>(130 + i % 60), {side, -20.0f + 1.9f * static_cast<float>(i), 0});
      sim::TaxiStreet::SetMoveSpeed(v, {0, i % 3 ? 0.2f : -0.2f});
    }
    std::string step = "QLTW2 1 24";
    for (int32_t i = 0; i < 24; ++i) {
      s.route.push_back({0, 4.0f * static_cast<float>(i), 0});
      step += " 0 " + std::to_string(4 * i) + " 0";
    }
    s.world->WriteStep(step + " E D 12 P 3.5 0 92");
    sim::TaxiStreet::SetMoveSpeed(s.world->cab(), {0, 0.2f});
    s.world->Frame(20);
    s.world->RemoveStep();
    // Drive until the planner waits behind the slow car with its looks
    // every 0.1 s.
    taxi::TaxiDriveState& d = taxi::Taxi().drive;
    for (int32_t i = 0; i < 200 && !(d.pass.state == taxi::kPassWait && d.pass.waitTime > 2.0f); ++i) {
      d.lastDriveStepTick = s.world->Now();
      taxi::Taxi().localCab.tick = s.world->Now();
      sim::TaxiStreet::Place(s.world->cab(), {0, 0, 0});
      s.world->Frame(20);
    }
    s.due = d.pass;
    s.due.planTimer = 0.0f;
    s.agents = taxi::Taxi().driveAgents;
    return made;
  }();
  return street;
}

// One frame of the drive as the game's tick would run it, with the drive
// step and the cab kept fresh.
void DrivenFrame() {
  const uint64_t now = platform::TickCount64();
  taxi::TaxiState& t = taxi::Taxi();
  t.drive.lastDriveStepTick = now;
  t.localCab.tick = now;
  taxi::DriveTaxi(now);
}

void BM_ProjectAgentsBaseline(benchmark::State& state) {
  Street& s = TheStreet();
  for (auto _ : state) {
    float sum = 0.0f;
    for (const taxi::TaxiAgent& a : s.agents) {
      float best = std::numeric_limits<float>::max();
      float along = 0.0f, walked = 0.0f;
      for (size_t i = 0; i + 1 < s.route.size(); ++i) {
        const taxi::Vec3 p = s.route[i], q = s.route[i + 1];
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float length2 = dx * dx + dy * dy;
        float u = length2 > 0 ? ((a.position.x - p.x) * dx + (a.position.y - p.y) * dy) / length2 : 0.0f;
        u = u < 0 ? 0 : (u > 1 ? 1 : u);
        const float ex = a.position.x - (p.x + u * dx), ey = a.position.y - (p.y + u * dy);
        const float d2 = ex * ex + ey * ey;
        const float length = std::sqrt(length2);
        if (d2 < best) {
          best = d2;
          along = walked + u * length;
        }
        walked += length;
      }
      sum += along;
    }
    benchmark::DoNotOptimize(sum);
  }
  if (s.agents.size() != static_cast<size_t>(kInReach)) state.SkipWithError("the street is not as laid out");
}
BENCHMARK(BM_ProjectAgentsBaseline);

void BM_DrivenFramePlanningDue(benchmark::State& state) {
  Street& s = TheStreet();
  taxi::TaxiState& t = taxi::Taxi();
  for (auto _ : state) {
    state.PauseTiming();
    t.drive.pass = s.due;
    sim::TaxiStreet::Place(s.world->cab(), {0, 0, 0});
    state.ResumeTiming();
    DrivenFrame();
  }
  if (t.drive.agentCount != kInReach || s.due.state != taxi::kPassWait)
    state.SkipWithError("the street is not as laid out");
}
BENCHMARK(BM_DrivenFramePlanningDue);

// No pass looked for (a cooldown that never ends) and the clock standing (no
// summary line due): a warm frame needs no memory of its own.
void BM_DrivenFrameAllocations(benchmark::State& state) {
  Street& s = TheStreet();
  taxi::TaxiState& t = taxi::Taxi();
  t.drive.pass = s.due;
  t.drive.pass.state = taxi::kPassNone;
  t.drive.pass.cooldown = 1e9f;
  for (int32_t i = 0; i < 50; ++i) DrivenFrame();
  int64_t frames = 0;
  testing_support::StartCountingAllocations();
  for (auto _ : state) {
    DrivenFrame();
    ++frames;
  }
  const int64_t allocations = testing_support::StopCountingAllocations();
  state.counters["allocs_per_frame"] = frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_DrivenFrameAllocations);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"", "BM_ProjectAgentsBaseline", nullptr, bench::kFloorNote}});
}
