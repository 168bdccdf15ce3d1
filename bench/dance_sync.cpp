// The dance sync runs every game frame over the whole ped pool. Measured over
// a pool of 64 dancers, each with its dance and three other associations,
// against a plain walk of the same association lists that does the same
// arithmetic on the same dances without checking any memory first; the
// ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "beat/state.h"
#include "bench/ratio_reporter.h"
#include "club/dance_sync.h"
#include "club/state.h"
#include "core/frame_context.h"
#include "game/entity.h"
#include "tests/support/club_world.h"

namespace {

constexpr int32_t kDancers = 64;

struct Pool {
  clubworld::ClubWorld world{kDancers};
  std::vector<CPed*> peds;
  std::vector<CAnimBlendAssociation*> firsts;  // each ped's first association
  std::vector<CAnimBlendAssociation*> dances;

  Pool() {
    club::Club().SyncDances = 1;
    for (int32_t i = 0; i < kDancers; ++i) {
      CPed* ped = world.AddPed(static_cast<int16_t>(20 + i));
      world.AddAssociation(ped, 0, 3, 0, 1.0f, 0.0f)->hierarchy.set(world.AddHierarchy(2.0f, "stand"));
      CAnimBlendAssociation* dance = world.AddAssociation(ped, 28, static_cast<int16_t>(227 + i % 6), 0, 1.0f, 0.0f);
      dance->hierarchy.set(world.AddHierarchy(2.0f + 0.5f * static_cast<float>(i % 8), "strip_dance"));
      dance->currentTime = 0.3f * static_cast<float>(i % 5);
      dances.push_back(dance);
      world.AddAssociation(ped, 0, 11, 0, 0.5f, 0.0f)->hierarchy.set(world.AddHierarchy(3.0f, "chat"));
      world.AddAssociation(ped, 27, 225, 0, 0.2f, 0.0f)->hierarchy.set(world.AddHierarchy(2.0f, "clap"));
      peds.push_back(ped);
      firsts.push_back(world.Chain(ped).front());
    }
  }
};

Pool& Dancers() {
  static Pool* pool = new Pool();
  return *pool;
}

void BM_PlainAssociationWalk(benchmark::State& state) {
  Pool& p = Dancers();
  double beat = 0.0;
  for (auto _ : state) {
    beat += 0.01;
    for (CAnimBlendAssociation* first : p.firsts) {
      for (CAnimBlendAssociation* a = first; a;
           a = a->link ? game::PtrAt<CAnimBlendAssociation>(a->link - kAnimLinkOffset) : nullptr) {
        if (a->groupId != 28 || a->animId < 227 || a->animId > 232) continue;
        const float length = a->hierarchy->totalLength;
        const int32_t cycle = club::DanceCycleBeats(a->animId, length, false);
        a->speed = club::ComputeDanceSpeed(beat, a->animId % 4, cycle, length, a->currentTime, 135.0, false).speed;
      }
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainAssociationWalk);

void BM_UpdateDanceSync(benchmark::State& state) {
  Pool& p = Dancers();
  core::FrameContext frame;
  frame.tickMs = 1000;
  for (CAnimBlendAssociation* dance : p.dances) dance->speed = 0.0f;
  for (auto _ : state) {
    frame.beatCount += 0.01;
    club::UpdateDanceSync(frame);
    benchmark::ClobberMemory();
  }
  // The sync ran when every dance has a speed it chose (0.05 at the least).
  for (const CAnimBlendAssociation* dance : p.dances)
    if (!(dance->speed >= 0.05f)) state.SkipWithError("a dance was not synced");
}
BENCHMARK(BM_UpdateDanceSync);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_PlainAssociationWalk"); }
