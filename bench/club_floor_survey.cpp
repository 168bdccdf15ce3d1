// The club's floor survey spends a few hundred cells of the game's frame at a
// time until the grid is done. Measured: one survey frame (256 cells through
// the middle of the room: the gate on the collision, a vertical line each, a
// look at the entity hit and the headroom test where there is floor) over
// the synthetic club's interior, against the same number of bare ground
// traces at the same cell points, the least a survey can ask of the game.
// The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/plugin.h"
#include "bench/ratio_reporter.h"
#include "club/club_floor_grid.h"
#include "club/club_floor_survey.h"
#include "club/crowd_layout.h"
#include "club/state.h"
#include "game/functions.h"
#include "platform/host/host_platform.h"
#include "tests/support/club_world.h"

namespace {

// The frame's cells start in the room's middle rows, where most have floor.
constexpr int32_t kFirstCell = 45 * club::kClubFloorColumns;

struct Room {
  app::Plugin plugin;
  clubworld::ClubWorld world;
  uint64_t now = 500000;

  Room() {
    world.UseClubInterior();
    platform::host::SetTickMs(now);
    club::BuildClubLayout();
    club::ClubFloorSurvey& s = club::Club().floorSurvey;
    s.heights.assign(club::kClubFloorCells, club::kNoFloor);
  }
};

void BM_BareGroundTraces(benchmark::State& state) {
  Room room;
  const game::WorldTestFlags flags{.buildings = true, .objects = true, .dummies = true, .seeThrough = true};
  int32_t hits = 0;
  for (auto _ : state) {
    for (int32_t cell = kFirstCell; cell < kFirstCell + club::kFloorSurveyCellsPerFrame; ++cell) {
      const club::Vec3 p = *club::FloorCellPoint(club::ClubFloorGrid{}, cell);
      game::LineHit hit{};
      CEntity* entity = nullptr;
      hits += game::VerticalLineTest({p.x, p.y, 13.5f}, 8.5f, hit, entity, flags) ? 1 : 0;
      benchmark::DoNotOptimize(hit);
    }
  }
  benchmark::DoNotOptimize(hits);
  if (hits == 0) state.SkipWithError("the traces met nothing");
}
BENCHMARK(BM_BareGroundTraces);

void BM_SurveyFrame(benchmark::State& state) {
  Room room;
  club::ClubFloorSurvey& s = club::Club().floorSurvey;
  for (auto _ : state) {
    s.phase = club::ClubFloorSurveyPhase::kSurveying;
    s.nextCell = kFirstCell;
    club::UpdateClubFloorSurvey(room.now, true);
    benchmark::DoNotOptimize(s.heights.data());
    benchmark::ClobberMemory();
  }
  if (s.nextCell != kFirstCell + club::kFloorSurveyCellsPerFrame) state.SkipWithError("the frame surveyed no cells");
}
BENCHMARK(BM_SurveyFrame);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_BareGroundTraces"); }
