// The per-object scenery path: the game calls the PreRender of every drawn
// plant, building part and street object through the patched slot, and the
// next frame restores what the hook changed. Each class is measured against
// the limit of its work in the same run, over flat copies of the same
// objects with nothing around it: a plant's mesh transformed into its lowest
// footprint and top, a building part's group box, a street object's mesh box
// (its eight corners) on its ground; then the capped scale pair, the frame
// scaled about the base and the 64-byte save, write and restore of the
// frame; and the game calls that no bounce can do without (the entity's own
// PreRender, the frame's LTM, the frame's update after the write and after
// the restore). The vertex arithmetic of the limit is the bounce's own fold.
// The same limit without the game calls (_Arithmetic) shows how much of it
// they are. The hook with the bounce off is measured against plain calls of
// the game's entity PreRender.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bench/ratio_reporter.h"
#include "bounce/building_groups.h"
#include "bounce/frame_math.h"
#include "bounce/height_fold.h"
#include "bounce/model_info_table.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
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

void BM_Off_PlainGameCalls(benchmark::State& state) {
  Block& b = TheBlock();
  const auto stock = static_cast<game::GameAddr>(game::Resolve(game::Sym::EntityPreRender));
  for (auto _ : state)
    for (CEntity* e : b.plants) game::CallGameThis<void(CEntity*)>(stock, e);
  state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_Off_PlainGameCalls);

void Through(benchmark::State& state, const std::vector<CEntity*>& objects, double amplitude) {
  BounceSettings& s = beat::Beat().PluginBounceSettings;
  s = BounceSettings{};
  s.Vegetation = s.Buildings = s.StreetObjects = true;
  s.Amplitude = amplitude;
  beat::Beat().BeatPhase = 0.3;
  for (auto _ : state) {
    // As the game draws them: inside a drawing pass, restored by the next frame.
    beat::BeginDrawingPass();
    for (CEntity* e : objects) SceneryPreRenderHook(e);
    beat::EndDrawingPass();
    RestoreRenderFrames();
    TheBlock().rw.updates.clear();  // the fake's own record of updates
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

// Plants: the game's PreRender first, then every mesh vertex walked for the
// lowest point, the frame scaled, and restored by the next frame.
void BM_Plants_Hook(benchmark::State& state) { Through(state, TheBlock().plants, 0.2); }
BENCHMARK(BM_Plants_Hook);

// Building parts: their group from the map, no vertex walk.
void BM_Buildings_Hook(benchmark::State& state) { Through(state, TheBlock().buildings, 0.2); }
BENCHMARK(BM_Buildings_Hook);

// Street objects: mesh bounds from the cache, the ground from the trace cache.
void BM_Street_Hook(benchmark::State& state) { Through(state, TheBlock().street, 0.2); }
BENCHMARK(BM_Street_Hook);

// The bounce off (amplitude 0): only the decisions and the game's PreRender.
void BM_Off_Hook(benchmark::State& state) { Through(state, TheBlock().plants, 0.0); }
BENCHMARK(BM_Off_Hook);

// ---- the limits ----

// An object as flat copies: its world matrix, its frame's matrix, its mesh;
// with the entity and its frame for the game calls of the limit.
struct FlatObject {
  RwMatrix ltm;
  RwMatrix frame;
  std::vector<RwV3d> mesh;
  CEntity* entity;
  RwFrame* rwFrame;
};

std::vector<FlatObject> Flatten(const std::vector<CEntity*>& objects) {
  std::vector<FlatObject> out;
  for (CEntity* e : objects) {
    RwFrame* f = e->rwObject->parent.get();
    const auto* atomic = reinterpret_cast<const game::RpAtomic*>(
        reinterpret_cast<const uint8_t*>(f->objectList.next.get()) - offsetof(game::RpAtomic, inFrame));
    const game::RpGeometry* g = atomic->geometry.get();
    const RwV3d* p = g->morphTargets->vertices.get();
    out.push_back({RwWorld::World(f), f->modelling, std::vector<RwV3d>(p, p + g->vertexCount), e, f});
  }
  return out;
}

// Whether a limit makes the game calls that no bounce can do without.
enum class Calls { None, Needed };

// The scaled frame from a footprint and a top: the capped pair, the frame
// scaled about the footprint's base, saved and written; restored after the
// pass. With the needed calls, as the game must see them: the entity's own
// PreRender, its frame's LTM read through the game, and the frame's update
// (its objects and its LTM) after the write and after the restore.
template <class Base, class Scales>
void RunLimit(benchmark::State& state, std::vector<FlatObject> objects, Base base, Scales scales, Calls calls) {
  BounceSettings s;
  s.Vegetation = s.Buildings = s.StreetObjects = true;
  const double phase = 0.3;
  const bool game = calls == Calls::Needed;
  std::vector<RwMatrix> saved(objects.size());
  for (auto _ : state) {
    for (size_t i = 0; i < objects.size(); ++i) {
      FlatObject& o = objects[i];
      if (game) game::EntityPreRender(o.entity);
      // The world matrix as the game gives it, or its flat copy.
      const RwMatrix ltm = game ? *GetFrameLTM(o.rwFrame) : o.ltm;
      Footprint fp;
      float top = 0;
      base(o, ltm, fp, top);
      const beat::BounceScales k = scales(phase, s, top - fp.lowestZ);
      const RwMatrix pivot = MakeBoxCentreTransform(fp, ltm);
      saved[i] = o.frame;
      ScaleMatrixInFrameAxes(ltm, PrepareFrameAxes(pivot), pivot.pos, k.horizontal, k.vertical, o.frame);
      benchmark::DoNotOptimize(o.frame);
      if (game) RefreshFrame(o.rwFrame);
    }
    for (size_t i = 0; i < objects.size(); ++i) {
      objects[i].frame = saved[i];
      if (game) RefreshFrame(objects[i].rwFrame);
    }
    benchmark::ClobberMemory();
    TheBlock().rw.updates.clear();  // the fake's own record of updates
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(objects.size()));
}

void PlantsLimit(benchmark::State& state, Calls calls) {
  RunLimit(
      state, Flatten(TheBlock().plants),
      [](const FlatObject& o, const RwMatrix& ltm, Footprint& fp, float& top) {
        ExtendLowestFootprintByMesh(fp, o.mesh.data(), static_cast<int32_t>(o.mesh.size()), ltm);
        top = fp.highestZ;
      },
      VegetationBounceScales, calls);
}
void BM_Plants_Limit(benchmark::State& state) { PlantsLimit(state, Calls::Needed); }
BENCHMARK(BM_Plants_Limit);
void BM_Plants_Arithmetic(benchmark::State& state) { PlantsLimit(state, Calls::None); }
BENCHMARK(BM_Plants_Arithmetic);

// A building part's group box is known: its floor is the group's ground.
void BuildingsLimit(benchmark::State& state, Calls calls) {
  RunLimit(
      state, Flatten(TheBlock().buildings),
      [](const FlatObject&, const RwMatrix& ltm, Footprint& fp, float& top) {
        const float x = ltm.pos.x, y = ltm.pos.y;
        ExtendLowestFootprint(fp, {x - 6, y - 6, 0});
        ExtendLowestFootprint(fp, {x + 6, y + 6, 0});
        top = 20;
      },
      BuildingBounceScales, calls);
}
void BM_Buildings_Limit(benchmark::State& state) { BuildingsLimit(state, Calls::Needed); }
BENCHMARK(BM_Buildings_Limit);
void BM_Buildings_Arithmetic(benchmark::State& state) { BuildingsLimit(state, Calls::None); }
BENCHMARK(BM_Buildings_Arithmetic);

// A street object's mesh box, its eight corners placed, on its known ground.
void StreetLimit(benchmark::State& state, Calls calls) {
  std::vector<FlatObject> objects = Flatten(TheBlock().street);
  std::vector<BoundsBox> local(objects.size());
  for (size_t i = 0; i < objects.size(); ++i)
    for (const RwV3d& p : objects[i].mesh) ExtendBounds(local[i], p);
  size_t next = 0;
  RunLimit(
      state, std::move(objects),
      [&](const FlatObject&, const RwMatrix& ltm, Footprint& fp, float& top) {
        const BoundsBox& l = local[next++ % local.size()];
        RwV3d corners[8];
        size_t n = 0;
        for (float x : {l.minX, l.maxX})
          for (float y : {l.minY, l.maxY})
            for (float z : {l.minZ, l.maxZ})
              corners[n++] = {ltm.right.x * x + ltm.up.x * y + ltm.at.x * z + ltm.pos.x,
                              ltm.right.y * x + ltm.up.y * y + ltm.at.y * z + ltm.pos.y,
                              ltm.right.z * x + ltm.up.z * y + ltm.at.z * z + ltm.pos.z};
        BoundsBox box;
        ExtendBoundsByPoints(box, corners, n);
        ExtendLowestFootprint(fp, {box.minX, box.minY, 0});
        ExtendLowestFootprint(fp, {box.maxX, box.maxY, 0});
        top = box.maxZ;
      },
      StreetObjectBounceScales, calls);
}
void BM_Street_Limit(benchmark::State& state) { StreetLimit(state, Calls::Needed); }
BENCHMARK(BM_Street_Limit);
void BM_Street_Arithmetic(benchmark::State& state) { StreetLimit(state, Calls::None); }
BENCHMARK(BM_Street_Arithmetic);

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

int main(int argc, char** argv) {
  // Each hook against its limit, which makes the game calls no bounce can
  // skip, and against the bare arithmetic of that limit.
  constexpr const char* kWithCalls = "limit with the game calls no bounce can skip";
  constexpr const char* kBare = "bare arithmetic, no game call";
  return bench::RunWithRatios(argc, argv,
                              {{"BM_Plants_", "BM_Plants_Limit"},
                               {"BM_Plants_Hook", "BM_Plants_Limit", nullptr, kWithCalls},
                               {"BM_Plants_Hook", "BM_Plants_Arithmetic", nullptr, kBare},
                               {"BM_Buildings_", "BM_Buildings_Limit"},
                               {"BM_Buildings_Hook", "BM_Buildings_Limit", nullptr, kWithCalls},
                               {"BM_Buildings_Hook", "BM_Buildings_Arithmetic", nullptr, kBare},
                               {"BM_Street_", "BM_Street_Limit"},
                               {"BM_Street_Hook", "BM_Street_Limit", nullptr, kWithCalls},
                               {"BM_Street_Hook", "BM_Street_Arithmetic", nullptr, kBare},
                               {"BM_Off_", "BM_Off_PlainGameCalls"},
                               {"BM_GroundRequests", "BM_Off_PlainGameCalls"}});
}
