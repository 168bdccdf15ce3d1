// The per-ped render path with AllPeople: the ped render event's handler
// bounces each drawn ped about its own origin with its lowest bone kept on
// the ground, its frame and every bone matrix, and the next frame restores
// them. Measured against the limit of its work in the same run: per ped, the
// lowest bone unscaled and scaled, the 64-byte save, scale and restore of its
// frame, and the save, scale and restore of its 20 bone matrices, over flat
// copies with nothing around it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "beat/bounce_curve.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bench/limit_loops.h"
#include "bench/ratio_reporter.h"
#include "bounce/frame_math.h"
#include "bounce/height_fold.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/state.h"
#include "sim/rw_world.h"
#include "sim/sim_scene.h"
#include "sim/synthetic_game.h"

using namespace beat;
using namespace bounce;

namespace {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;
using render_test::RwWorld;

constexpr int kPeds = 60;

// A crowd standing apart, each with a 20-bone skeleton.
struct Crowd {
  sim::SyntheticGame game{sim::Build::Steam};
  RwWorld rw{game};
  std::vector<CPed*> peds;
  std::vector<game::SkinHierarchy*> skins;

  Crowd() {
    rw.Install();
    render_test::SceneBuilder build(game, rw);
    for (int n = 0; n < kPeds; ++n) {
      RwFrame* frame;
      game::SkinHierarchy* skin;
      peds.push_back(build.NewPed({float(n % 10) * 2, float(n / 10) * 2, 1}, &frame, &skin));
      skins.push_back(skin);
    }
    ReserveRenderRestoreLists();
  }
};

Crowd& TheCrowd() {
  static auto* crowd = new Crowd();
  return *crowd;
}

void BounceEveryone() {
  beat::Beat().PluginBounceSettings = BounceSettings{};
  beat::Beat().PluginBounceSettings.AllPeople = true;
  beat::Beat().BeatPhase = 0.3;
}

void BM_HookPath(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  BounceEveryone();
  for (auto _ : state) {
    // As the game draws them: inside a drawing pass, restored by the next frame.
    beat::BeginDrawingPass();
    for (CPed* ped : crowd.peds) OnPedRender(ped);
    beat::EndDrawingPass();
    RestoreRenderFrames();
    crowd.rw.updates.clear();  // the fake's own record of updates
  }
  state.SetItemsProcessed(state.iterations() * kPeds);
}
BENCHMARK(BM_HookPath);

// The crowd as flat copies: placement, frame matrix and bones of each ped.
struct LimitCrowd {
  struct Ped {
    RwMatrix placement;
    RwMatrix frame;
    std::vector<RwMatrix> bones;
  };
  std::vector<Ped> peds;

  explicit LimitCrowd(Crowd& c) {
    for (size_t i = 0; i < c.peds.size(); ++i) {
      const game::SkinHierarchy* skin = c.skins[i];
      const RwMatrix* b = skin->matrices.get();
      peds.push_back({c.peds[i]->entity.placement, c.peds[i]->entity.rwObject->parent->modelling,
                      std::vector<RwMatrix>(b, b + skin->nodeCount)});
    }
  }
};

// One pass over the crowd's flat copies: the lift from the bones, then the
// frame and every bone scaled in the ped's frame, saved first and restored
// after the pass.
template <class Scale>
void RunLimit(benchmark::State& state, Scale scale) {
  LimitCrowd crowd(TheCrowd());
  BounceEveryone();
  const beat::BounceScales s = beat::CurrentBounceAmount();
  std::vector<RwMatrix> savedFrames(crowd.peds.size());
  std::vector<std::vector<RwMatrix>> savedBones(crowd.peds.size());
  for (auto _ : state) {
    for (size_t n = 0; n < crowd.peds.size(); ++n) {
      LimitCrowd::Ped& ped = crowd.peds[n];
      savedFrames[n] = ped.frame;
      savedBones[n].assign(ped.bones.begin(), ped.bones.end());
      scale(ped, s);
      benchmark::DoNotOptimize(ped.frame);
    }
    for (size_t n = 0; n < crowd.peds.size(); ++n) {
      crowd.peds[n].frame = savedFrames[n];
      std::memcpy(crowd.peds[n].bones.data(), savedBones[n].data(), savedBones[n].size() * sizeof(RwMatrix));
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPeds);
}

// The bounce's own arithmetic: the heights scaled by ScaleVectorsInFrameAxesZ
// and folded by FoldHeightPairs, the matrices scaled by
// ScaleMatrixInFrameAxes.
void BM_LimitLoop(benchmark::State& state) {
  RunLimit(state, [](LimitCrowd::Ped& ped, const beat::BounceScales& s) {
    const FrameAxes axes = PrepareFrameAxes(ped.placement);
    const RwV3d& origin = ped.placement.pos;
    float unscaled[32], scaled[32];
    RwV3d offsets[32];
    const size_t n = ped.bones.size();
    for (size_t i = 0; i < n; ++i) {
      const RwV3d& p = ped.bones[i].pos;
      unscaled[i] = p.z;
      offsets[i] = Sub(p, origin);
    }
    ScaleVectorsInFrameAxesZ(axes, offsets, n, s.horizontal, s.vertical, scaled);
    for (size_t i = 0; i < n; ++i) scaled[i] = origin.z + scaled[i];
    bench::LimitMinima minima;
    FoldHeightPairs(unscaled, scaled, n, minima.unscaled, minima.scaled);
    const float lift = minima.Lift();
    const RwMatrix frame = ped.frame;
    ScaleMatrixInFrameAxes(frame, axes, origin, s.horizontal, s.vertical, ped.frame);
    ped.frame.pos.z += lift;
    for (RwMatrix& b : ped.bones) {
      const RwMatrix bone = b;
      ScaleMatrixInFrameAxes(bone, axes, origin, s.horizontal, s.vertical, b);
      b.pos.z += lift;
    }
  });
}
BENCHMARK(BM_LimitLoop);

// The same arithmetic written plainly, one value at a time.
void BM_ScalarLoop(benchmark::State& state) {
  RunLimit(state, [](LimitCrowd::Ped& ped, const beat::BounceScales& s) {
    const bench::LimitAxes axes(ped.placement);
    const RwV3d& origin = ped.placement.pos;
    bench::LimitMinima minima;
    for (const RwMatrix& b : ped.bones)
      minima.Fold(b.pos.z, axes.ScaledHeight(origin, b.pos.x, b.pos.y, b.pos.z, s.horizontal, s.vertical));
    const float lift = minima.Lift();
    ped.frame = axes.ScaleMatrix(ped.frame, origin, s.horizontal, s.vertical, lift);
    for (RwMatrix& b : ped.bones) b = axes.ScaleMatrix(b, origin, s.horizontal, s.vertical, lift);
  });
}
BENCHMARK(BM_ScalarLoop);

}  // namespace

int main(int argc, char** argv) {
  // The two loops write the same work two ways; the limit is the faster.
  return bench::RunWithRatios(argc, argv,
                              {{"BM_HookPath", "BM_LimitLoop", "BM_ScalarLoop"}, {"BM_ScalarLoop", "BM_LimitLoop"}});
}
