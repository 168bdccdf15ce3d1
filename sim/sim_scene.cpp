#include <algorithm>
#include <cstring>

#include "bounce/model_info_table.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/version.h"
#include "profiles/verified_build.h"
#include "sim/sim_scene.h"

namespace render_test {

std::vector<RwMatrix> Figure(RwV3d pos, size_t bones) {
  std::vector<RwMatrix> out{Placement(pos)};
  for (size_t i = 1; i < bones; ++i) out.push_back(Placement({pos.x, pos.y, pos.z - 1.0f + 0.1f * float(i)}));
  return out;
}

std::vector<RwV3d> BoxVertices(RwV3d lo, RwV3d hi) {
  std::vector<RwV3d> out;
  for (float z : {lo.z, hi.z})
    for (float y : {lo.y, hi.y})
      for (float x : {lo.x, hi.x}) out.push_back({x, y, z});
  return out;
}

CModelInfo* SceneBuilder::SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType, CColModel* col) {
  auto* info = rw_.New<CModelInfo>(0x60);
  info->type = type;
  info->vehicleType = vehicleType;
  if (col) info->colModel.set(col);
  const uintptr_t table =
      game::SymbolAddress(game::Sym::ModelInfoTable,
                          profiles::Verified().IsRetailExecutable ? game::kGameVersion10En : game::kGameVersionSteam);
  game_.WriteU32(table + 4u * static_cast<uint32_t>(model), game::AddrOf(info));
  return info;
}

CModelInfo* SceneBuilder::Model(int16_t id, const char* name, uint8_t type, uint8_t flags42) {
  CModelInfo* info = SetModelInfo(id, type);
  std::memset(info->name, 0, sizeof(info->name));
  std::memcpy(info->name, name, std::min(std::strlen(name), sizeof(info->name)));
  info->flags42 = flags42;
  return info;
}

RwFrame* SceneBuilder::Wheel(RwFrame* body, RwV3d offset, float radius) {
  RwFrame* f = rw_.Frame(Placement(offset), body);
  std::vector<RwV3d> ring;
  for (int i = 0; i < 8; ++i) {
    const float a = static_cast<float>(i) * 0.7853982f;
    ring.push_back({0.0f, radius * std::sin(a), radius * std::cos(a)});
  }
  rw_.Atomic(f, ring);
  return f;
}

CPed* SceneBuilder::NewPed(RwV3d pos, RwFrame** frame, game::SkinHierarchy** skin, int16_t model) {
  auto* ped = rw_.New<CPed>(0x400);
  ped->entity.modelIndex = model;
  ped->entity.placement = Placement(pos);
  *frame = rw_.Frame(Placement(pos));
  auto* clump = rw_.Clump(*frame);
  ped->entity.rwObject.set(clump);
  game::SkinHierarchy* s = rw_.Skin(clump, Figure(pos, 20));
  if (skin) *skin = s;
  return ped;
}

CEntity* SceneBuilder::Entity(uint8_t type, int16_t model, RwV3d pos, RwV3d lo, RwV3d hi, RwFrame* parent,
                              void* at) {
  auto* e = at ? static_cast<CEntity*>(at) : rw_.New<CEntity>(0x80);
  e->typeAndStatus = type;
  e->modelIndex = model;
  e->placement = Placement(pos);
  RwFrame* f = rw_.Frame(Placement(pos), parent);
  rw_.Atomic(f, BoxVertices(lo, hi));
  e->rwObject.set(rw_.AtomicObject(f));
  return e;
}

}  // namespace render_test

namespace sim {
namespace {

constexpr uint32_t kPreRenderSlot = 12;
constexpr uint32_t kRenderSlot = 13;

uintptr_t TransportVtable(int32_t kind) {
  for (const profiles::TransportHookRow& row : profiles::Verified().TransportHookTable)
    if (static_cast<int32_t>(row.kind) == kind) return game::ResolveGameAddress(row.vtable);
  return 0;
}

}  // namespace

SimScene::SimScene(SyntheticGame& game) : game_(game), rw_(std::make_unique<render_test::RwWorld>(game)) {
  using game::RwFrame;
  using render_test::Placement;
  // The game's RenderWare functions where verification found them.
  rw_->Install();
  render_test::SceneBuilder build(game_, *rw_);

  const int32_t kinds[] = {kVehicleAutomobile, kVehicleBike, kVehicleBoat};
  for (int32_t kind : kinds) {
    if (bounce::Bounce().OriginalTransportRender[kind])
      game_.RegisterFunction<void(CVehicle*)>(
          bounce::Bounce().OriginalTransportRender[kind], [this](CVehicle*) { ++gameRenders; }, "game vehicle Render");
    if (bounce::Bounce().OriginalTransportPreRender[kind])
      game_.RegisterFunction<void(CVehicle*)>(
          bounce::Bounce().OriginalTransportPreRender[kind], [this](CVehicle*) { ++gamePreRenders; },
          "game vehicle PreRender");
  }
  game_.RegisterFunction<void(CEntity*)>(
      game::Resolve(game::Sym::EntityPreRender), [this](CEntity*) { ++gamePreRenders; }, "game entity PreRender");

  build.SetModelInfo(130, kModelInfoVehicle, kVehicleAutomobile);
  build.SetModelInfo(131, kModelInfoVehicle, kVehicleBike);
  build.SetModelInfo(132, kModelInfoVehicle, kVehicleBoat);
  build.Model(600, "veg_palm01");

  RwFrame* body;
  CAutomobile* car = build.NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({10, 20, 1}), &body);
  for (int i = 1; i <= 4; ++i) car->frames[i].set(build.Wheel(body, {0, float(i) - 2.5f, -0.2f}, 0.35f));
  CBike* bike = build.NewVehicle<CBike>(kVehicleBike, 131, Placement({20, 20, 1}), &body);
  for (int i = 4; i <= 5; ++i) bike->frames[i].set(build.Wheel(body, {0, i == 4 ? 0.8f : -0.8f, -0.3f}, 0.3f));
  CAutomobile* boat = build.NewVehicle<CAutomobile>(kVehicleBoat, 132, Placement({40, 60, 0}));
  vehicles_ = {&car->vehicle, &bike->vehicle, &boat->vehicle};

  RwFrame* frame;
  peds_ = {build.NewPed({12, 24, 1}, &frame), build.NewPed({14, 24, 1}, &frame, nullptr, 8)};
  plant_ = build.Entity(kEntityBuilding, 600, {30, 30, 5}, {-1, -1, -2}, {1, 1, 2});
}

void SimScene::Draw() {
  for (CVehicle* v : vehicles_) {
    const uintptr_t vtable = TransportVtable(v->vehicleType);
    if (!vtable) continue;
    game::CallGameThis<void(CVehicle*)>(game_.ReadU32(vtable + 4 * kPreRenderSlot), v);
    game::CallGameThis<void(CVehicle*)>(game_.ReadU32(vtable + 4 * kRenderSlot), v);
  }
  game::CallGameThis<void(CEntity*)>(
      game_.ReadU32(game::ResolveGameAddress(profiles::Verified().SceneryVtables[0]) + 4 * kPreRenderSlot), plant_);
}

}  // namespace sim
