// The per-object scenery path: the game calls the PreRender of every drawn
// plant, building part and street object through the patched slot, and the
// next frame restores what the hook changed. Measured per object against a
// plain call of the game's entity PreRender in the same run (the call seam's
// cost is in both); the ratios are printed at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_settings.h"
#include "beat/state.h"
#include "bench/ratio_reporter.h"
#include "bounce/building_groups.h"
#include "bounce/model_info_table.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "game/binding.h"
#include "game/call.h"
#include "sim/rw_world.h"
#include "sim/synthetic_game.h"

using namespace beat;
using namespace bounce;
using namespace game;
using namespace sim;

namespace {

using game::RwFrame;
using game::RwV3d;
using render_test::Placement;
using render_test::RwWorld;

constexpr int kObjects = 64;
constexpr int kMeshVertices = 200;

// A block of scenery: plants, grouped building parts and street objects,
// each a frame with a mesh of kMeshVertices vertices; the ground known for
// every street object and every building group.
struct Block {
  sim::SyntheticGame game{sim::Build::Steam};
  RwWorld rw{game};
  std::vector<CEntity*> plants, buildings, street;

  CModelInfo* Model(int16_t id, const char* name) {
    auto* info = rw.New<CModelInfo>(0x60);
    std::snprintf(info->name, sizeof(info->name), "%s", name);
    info->type = 1;
    game.WriteU32(game::Resolve(game::Sym::ModelInfoTable) + 4u * static_cast<uint32_t>(id), game::AddrOf(info));
    return info;
  }
  CEntity* Object(uint8_t type, int16_t model, RwV3d pos, float radius, float height) {
    auto* e = rw.New<CEntity>(0x80);
    e->typeAndStatus = type;
    e->modelIndex = model;
    e->placement = Placement(pos);
    RwFrame* f = rw.Frame(e->placement);
    std::vector<RwV3d> mesh;
    for (int i = 0; i < kMeshVertices; ++i) {
      const float a = static_cast<float>(i) * 0.61803f * 6.2831853f;
      mesh.push_back({radius * std::cos(a), radius * std::sin(a), height * static_cast<float>(i) / kMeshVertices});
    }
    rw.Atomic(f, mesh);
    e->rwObject.set(rw.AtomicObject(f));
    return e;
  }

  Block() {
    rw.Install();
    const auto stock = static_cast<game::GameAddr>(game::Resolve(game::Sym::EntityPreRender));
    game.RegisterFunction<void(CEntity*)>(stock, [](CEntity* e) { benchmark::DoNotOptimize(e); });
    Model(600, "veg_palm01");
    Model(700, "office_block");
    Model(800, "lamppost");
    Model(50, "beach_sand01");
    auto* ground = rw.New<CEntity>(0x80);
    ground->modelIndex = 50;
    game.RegisterFunction<GroundTraceSignature>(
        game::Resolve(game::Sym::GroundTrace),
        [ground](const RwV3d* p, float, GroundTraceHit* hit, game::Ptr32<CEntity>* entity, bool, bool, bool, bool, bool,
                 bool, uint32_t) {
          hit->position = {p->x, p->y, 0.0f};
          hit->normal = {0, 0, 1};
          entity->set(ground);
          return true;
        });

    for (int n = 0; n < kObjects; ++n) {
      const float x = static_cast<float>(n) * 12.0f;
      plants.push_back(Object(kEntityBuilding, 600, {x, 0, 0}, 1.5f, 6.0f));
      CEntity* b = Object(kEntityBuilding, 700, {x, 50, 0}, 5.0f, 20.0f);
      bounce::Bounce().BuildingGroupMap[b] = {
          700, b->rwObject.get(), b->placement.pos, {x - 6, 44, 0, x + 6, 56, 20}, true};
      buildings.push_back(b);
      street.push_back(Object(kEntityObject, 800, {x, 100, 0}, 0.2f, 5.0f));
    }
    ReserveRenderRestoreLists();

    // The ground of every street object traced once, as the game-process
    // frame would after their first frame.
    beat::Beat().PluginBounceSettings.Vegetation = beat::Beat().PluginBounceSettings.Buildings =
        beat::Beat().PluginBounceSettings.StreetObjects = true;
    for (CEntity* e : street) SceneryPreRenderHook(e);
    RestoreRenderFrames();
    bounce::Bounce().SceneryTraceAllowed = true;
    for (const SceneryBox& box : TakeDeferredGroundRequests()) {
      float g = box.minZ;
      TraceSceneryGround(box, g);
    }
    bounce::Bounce().SceneryTraceAllowed = false;
  }
};

Block& TheBlock() {
  static auto* block = new Block();
  return *block;
}

void BM_PlainGameCalls(benchmark::State& state) {
  Block& b = TheBlock();
  const auto stock = static_cast<game::GameAddr>(game::Resolve(game::Sym::EntityPreRender));
  for (auto _ : state)
    for (CEntity* e : b.plants) game::CallGameThis<void(CEntity*)>(stock, e);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_PlainGameCalls);

void Through(benchmark::State& state, const std::vector<CEntity*>& objects, double amplitude) {
  BounceSettings& s = beat::Beat().PluginBounceSettings;
  s = BounceSettings{};
  s.Vegetation = s.Buildings = s.StreetObjects = true;
  s.Amplitude = amplitude;
  beat::Beat().BeatPhase = 0.3;
  for (auto _ : state) {
    for (CEntity* e : objects) SceneryPreRenderHook(e);
    RestoreRenderFrames();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

// Plants: the game's PreRender first, then every mesh vertex walked for the
// lowest point, the frame scaled, and restored by the next frame.
void BM_HookPlants(benchmark::State& state) { Through(state, TheBlock().plants, 0.2); }
BENCHMARK(BM_HookPlants);

// Building parts: their group from the map, no vertex walk.
void BM_HookBuildings(benchmark::State& state) { Through(state, TheBlock().buildings, 0.2); }
BENCHMARK(BM_HookBuildings);

// Street objects: mesh bounds from the cache, the ground from the trace cache.
void BM_HookStreetObjects(benchmark::State& state) { Through(state, TheBlock().street, 0.2); }
BENCHMARK(BM_HookStreetObjects);

// The bounce off (amplitude 0): only the decisions and the game's PreRender.
void BM_HookOff(benchmark::State& state) { Through(state, TheBlock().plants, 0.0); }
BENCHMARK(BM_HookOff);

// Render-time ground requests while the list is full (2048 pending): each of
// the block's objects asks for a box, half of them already pending, half
// refused. Per request, against one plain game call.
void BM_GroundRequestsToAFullList(benchmark::State& state) {
  TheBlock();
  TakeDeferredGroundRequests();
  for (size_t i = 0; i < kMaxPendingGroundRequests; ++i) {
    const float x = static_cast<float>(i);
    QueueGroundRequest({x, 0, 0, x + 1, 1, 1});
  }
  std::vector<SceneryBox> asked;
  for (int n = 0; n < kObjects; ++n) {
    const float x = static_cast<float>(n % 2 == 0 ? n * 31 : -n);
    asked.push_back({x, 0, 0, x + 1, 1, 1});
  }
  for (auto _ : state)
    for (const SceneryBox& box : asked) benchmark::DoNotOptimize(QueueGroundRequest(box));
  state.SetItemsProcessed(state.iterations() * kObjects);
  TakeDeferredGroundRequests();
}
BENCHMARK(BM_GroundRequestsToAFullList);

}  // namespace

int main(int argc, char** argv) { return bench::RunWithRatios(argc, argv, "BM_PlainGameCalls"); }
