// A night in the club drawn with its video dances on ([Club] VideoDance=1
// SyncDances=1): the 60 guests of the club's floor dancing, those whose
// record asks for it mirrored, every guest drawn through the ped render
// handlers in the game's order; with [Quorlatine] AllPeople=1 the ped bounce
// saves and scales their bones first. Measured: the drawing pass (the
// restore at its start and each guest's handlers), with and without the ped
// bounce, against the mirror's own work on flat copies in the same run: per
// mirrored guest its bones saved, the pose copied and mirrored, the bones
// restored. Beside it the whole club frame (the crowd's driver, the dance
// sync and the drawing pass). A counting allocator reports the heap
// allocations of the steady frames, after the first ones, which grow the
// plug-in's lists once.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bench/club_floor.h"
#include "bench/ratio_reporter.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "club/dance_sync.h"
#include "club/smoking_render.h"
#include "club/state.h"
#include "club/video_dance_render.h"
#include "core/frame_context.h"
#include "game/functions.h"
#include "sim/rw_world.h"
#include "tests/support/allocation_count.h"

namespace {

using game::RwMatrix;

constexpr int kWarmFrames = 30;
constexpr int32_t kStripGroup = 28;

// A standing skeleton of the game's 24 ped bones about the placement.
std::vector<RwMatrix> Skeleton(const RwMatrix& placement) {
  std::vector<RwMatrix> bones(sim::ClubGame::PedSkeletonBoneIds().size(), placement);
  for (size_t i = 0; i < bones.size(); ++i) {
    bones[i].pos.x += 0.02f * static_cast<float>(i % 5);
    bones[i].pos.z += 0.07f * static_cast<float>(i);
  }
  return bones;
}

// The floor's guests with a frame and a skeleton each, their dances fully
// blended in, as the game draws them.
struct Night {
  bench::ClubFloor floor;
  render_test::RwWorld rw{floor.world.game()};
  std::vector<CPed*> guests;

  explicit Night(bool allPeople) {
    rw.Install();
    club::Club().VideoDance = 1;
    club::Club().SyncDances = 1;
    beat::Beat().PluginBounceSettings = beat::BounceSettings{};
    beat::Beat().PluginBounceSettings.AllPeople = allPeople;
    beat::Beat().BeatPhase = 0.3;
    for (size_t i = 0; i < club::Club().ClubActors.size(); ++i) {
      club::ActorRecord& r = club::Club().ClubActors[i];
      r.videoPose = static_cast<uint8_t>(i % 2);  // as the club's layout asks of half its cast
      CPed* ped = r.ped;
      game::RwObjectHeader* clump = ped->entity.rwObject.get();
      clump->parent.set(rw.Frame(ped->entity.placement));
      floor.world.SetBoneIds(rw.Skin(clump, Skeleton(ped->entity.placement)), sim::ClubGame::PedSkeletonBoneIds());
      for (CAnimBlendAssociation* a : floor.world.Chain(ped))
        if (a->groupId == kStripGroup && a->animId == r.danceAnim) {
          a->blendAmount = 1.0f;
          a->blendDelta = 0.0f;
        }
      guests.push_back(ped);
    }
    bounce::ReserveRenderRestoreLists();
    for (int i = 0; i < kWarmFrames; ++i) Frame();
  }

  // The drawing pass: what the last one changed restored as it starts, then
  // every guest through the handlers of the ped render event.
  void Draw() {
    bounce::RestoreRenderFrames();
    beat::BeginDrawingPass();
    for (CPed* ped : guests) {
      bounce::OnPedRender(ped);
      club::VideoDanceRenderHook(ped);
      club::SmokingPropsRenderHook(ped);
    }
    beat::EndDrawingPass();
    rw.updates.clear();  // the fake's own record, emptied in place
  }

  // The club's part of the game's frame: the restore early in it, the
  // crowd's driver and the dance sync.
  void Update() {
    bounce::RestoreRenderFrames();
    core::FrameContext frame;
    frame.tickMs = floor.now;
    frame.windowInFront = true;
    floor.Frame();
    club::UpdateDanceSync(frame);
  }

  void Frame() {
    Update();
    Draw();
  }
};

void Report(benchmark::State& state, const char* counter, int64_t allocations) {
  const auto per = [&](double n) { return benchmark::Counter(n / static_cast<double>(state.iterations())); };
  state.counters[counter] = per(static_cast<double>(allocations));
  state.counters["mirrored"] = benchmark::Counter(static_cast<double>(bounce::Bounce().PosedBoneArrays.size()));
  state.counters["saved_blocks"] = benchmark::Counter(static_cast<double>(bounce::Bounce().SavedBlockList.size()));
  if (bounce::Bounce().PosedBoneArrays.empty()) state.SkipWithError("no guest was mirrored");
}

void RunDraws(benchmark::State& state, bool allPeople) {
  Night night(allPeople);
  int64_t allocations = 0;
  for (auto _ : state) {
    testing_support::StartCountingAllocations();
    night.Draw();
    allocations += testing_support::StopCountingAllocations();
  }
  Report(state, "allocations_per_frame", allocations);
}

void BM_NightDraw(benchmark::State& state) { RunDraws(state, false); }
BENCHMARK(BM_NightDraw);

void BM_NightDrawAllPeople(benchmark::State& state) { RunDraws(state, true); }
BENCHMARK(BM_NightDrawAllPeople);

// The drawing pass's allocations and those of the rest of the club's frame,
// apart: the driver's polls of the control file (every 75 ms) and its
// performance row and the dance status (each second) build their texts and
// paths on the heap and free them again.
void BM_NightFrame(benchmark::State& state) {
  Night night(false);
  int64_t updates = 0, draws = 0, frames = 0;
  for (auto _ : state) {
    testing_support::StartCountingAllocations();
    night.Update();
    updates += testing_support::StopCountingAllocations();
    testing_support::StartCountingAllocations();
    night.Draw();
    draws += testing_support::StopCountingAllocations();
    if (++frames % bench::kClubFramesBetweenClears == 0) {
      state.PauseTiming();
      night.floor.world.ClearRecords();
      state.ResumeTiming();
    }
  }
  Report(state, "draw_allocations_per_frame", draws);
  state.counters["update_allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(updates) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_NightFrame);

// The mirror's own work for the guests the hook mirrors, on flat copies of
// their bones: saved, copied as the pose, mirrored, restored.
void BM_MirrorLimit(benchmark::State& state) {
  Night night(false);
  struct Guest {
    std::vector<RwMatrix> bones, saved, pose;
    club::MirrorIndexes indexes;
    RwMatrix placement;
  };
  std::vector<Guest> mirrored;
  for (game::RwMatrix* array : bounce::Bounce().PosedBoneArrays) {
    for (CPed* ped : night.guests) {
      game::SkinHierarchy* h = bounce::GetSkinHierarchy(ped->entity.rwObject.get());
      if (h->matrices.get() != array) continue;
      Guest g{{array, array + h->nodeCount}, {}, {}, {}, ped->entity.placement};
      g.saved = g.pose = g.bones;
      for (size_t row = 0; row < club::kVideoMirrorRows; ++row) {
        g.indexes.destination[row] = game::rw::SkinBoneIndex(h, club::VideoMirrorTable[row].destination);
        g.indexes.source[row] = game::rw::SkinBoneIndex(h, club::VideoMirrorTable[row].source);
      }
      mirrored.push_back(std::move(g));
    }
  }
  if (mirrored.empty()) state.SkipWithError("no guest was mirrored");
  for (auto _ : state) {
    for (Guest& g : mirrored) {
      const size_t bytes = g.bones.size() * sizeof(RwMatrix);
      std::memcpy(g.saved.data(), g.bones.data(), bytes);
      std::memcpy(g.pose.data(), g.bones.data(), bytes);
      club::MirrorPose(g.pose.data(), g.bones.data(), static_cast<int32_t>(g.bones.size()), g.indexes,
                       g.placement.pos, g.placement.right);
      benchmark::DoNotOptimize(g.bones.data());
    }
    for (Guest& g : mirrored) std::memcpy(g.bones.data(), g.saved.data(), g.bones.size() * sizeof(RwMatrix));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MirrorLimit);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithRatios(argc, argv, {{"BM_NightDraw", "BM_MirrorLimit"}});
}
