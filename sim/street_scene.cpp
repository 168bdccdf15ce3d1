/*
 * Builds the street scene in a fresh fake RenderWare world and draws it through the game's vtable
 * slots. The constructor first registers counting fakes at the game's own Render and PreRender
 * entries. These are the plug-in's saved originals when it has patched a slot, otherwise the
 * slot's current content. It then fills the model info table, lays vehicles, peds and scenery out
 * on grids, and records each drawn object's slot addresses. Draw reads those slots on every call,
 * so it reaches whatever sits there at that moment. Peds are only collected, for the caller's ped
 * render events.
 */
#include "sim/street_scene.h"

#include <cmath>

#include "bounce/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "sim/rw_world.h"
#include "sim/sim_scene.h"

namespace sim {
namespace {

using game::RwFrame;
using game::RwV3d;
using render_test::Placement;

// Slot indexes into a vtable of 4-byte entries: PreRender is read at vtable + 48 and Render at
// vtable + 52.
constexpr uint32_t kPreRenderSlot = 12;
constexpr uint32_t kRenderSlot = 13;
constexpr int kWheelVertices = 96;
constexpr int kPlantVertices = 120;

const profiles::ExecutableProfile& RunningProfile() {
  // Every build other than 1.0 EN, 1.1 EN included, takes the Steam profile.
  return game::QueryGameVersion() == game::kGameVersion10En ? profiles::ExecutableProfile10En
                                                            : profiles::ExecutableProfileSteam;
}

// The vtable of a transport class, by the vehicle's type field.
uintptr_t TransportVtable(int32_t kind) {
  // Automobiles, boats and bikes use entries 0, 1 and 4 of the profile's vehicle list. Any other
  // kind gets vtable 0.
  const int index = kind == kVehicleAutomobile ? 0 : kind == kVehicleBoat ? 1 : kind == kVehicleBike ? 4 : -1;
  return index < 0 ? 0 : game::ResolveGameAddress(RunningProfile().vehicles[index].vtable);
}

uintptr_t SceneryVtable() {
  return game::ResolveGameAddress(game::QueryGameVersion() == game::kGameVersion10En
                                      ? profiles::SceneryVtables10En[0]
                                      : profiles::SceneryVtablesSteam[0]);
}

// A wheel mesh: a ring of points in the wheel frame's y-z plane, both faces.
std::vector<RwV3d> WheelRing(float radius) {
  std::vector<RwV3d> ring;
  for (int i = 0; i < kWheelVertices; ++i) {
    // Each step turns by 6.2831853 / 48 radians, so the 96 points go round twice. x alternates
    // between -0.1 for even i and 0.1 for odd i, which puts neighbouring points on opposite faces.
    const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(kWheelVertices / 2);
    ring.push_back({(i % 2) ? 0.1f : -0.1f, radius * std::sin(a), radius * std::cos(a)});
  }
  return ring;
}

// A plant mesh: points on a cone from the ground up to its height.
std::vector<RwV3d> PlantMesh(float radius, float height) {
  std::vector<RwV3d> mesh;
  for (int i = 0; i < kPlantVertices; ++i) {
    const float a = static_cast<float>(i) * 0.61803f * 6.2831853f;
    // t runs from 0 to 119/120, so the radius shrinks linearly towards zero while z climbs to just
    // under the height. Each point turns a further 0.61803 × 6.2831853 radians.
    const float t = static_cast<float>(i) / kPlantVertices;
    mesh.push_back({radius * (1 - t) * std::cos(a), radius * (1 - t) * std::sin(a), height * t});
  }
  return mesh;
}

}  // namespace

StreetScene::StreetScene(SyntheticGame& game, StreetSceneSize size)
    : game_(game), rw_(std::make_unique<render_test::RwWorld>(game)) {
  // The fake RenderWare is installed before any frame, clump or atomic below is made.
  rw_->Install();
  render_test::SceneBuilder build(game_, *rw_);

  // The game's own entries behind the slots: where the plug-in saved them
  // when it patched the slot, else still in the slot.
  auto fakeAt = [&](uintptr_t address, bool render) {
    // Null entries are skipped. An address that already has a fake, such as one shared by two
    // kinds, keeps its first registration.
    if (address == 0) return;
    game::seam::Entry existing;
    if (game::seam::Find(static_cast<game::GameAddr>(address), existing)) return;
    if (render)
      game_.RegisterFunction<void(CVehicle*)>(
          address, [this](CVehicle*) { ++gameRenders; }, "game vehicle Render");
    else
      game_.RegisterFunction<void(CVehicle*)>(
          address, [this](CVehicle*) { ++gamePreRenders; }, "game vehicle PreRender");
  };
  for (int32_t kind : {kVehicleAutomobile, kVehicleBike, kVehicleBoat}) {
    const uintptr_t vtable = TransportVtable(kind);
    // The plug-in's saved original is preferred over the slot, because once the slot is patched it
    // holds the plug-in's code rather than the game's.
    const uintptr_t savedRender = bounce::Bounce().OriginalTransportRender[kind];
    const uintptr_t savedPreRender = bounce::Bounce().OriginalTransportPreRender[kind];
    fakeAt(savedRender ? savedRender : game_.ReadU32(vtable + 4 * kRenderSlot), true);
    fakeAt(savedPreRender ? savedPreRender : game_.ReadU32(vtable + 4 * kPreRenderSlot), false);
  }
  auto entityFake = [&](uintptr_t address) {
    game::seam::Entry existing;
    if (address == 0 || game::seam::Find(static_cast<game::GameAddr>(address), existing)) return;
    game_.RegisterFunction<void(CEntity*)>(
        address, [this](CEntity*) { ++gamePreRenders; }, "game entity PreRender");
  };
  entityFake(game::Resolve(game::Sym::EntityPreRender));
  // The generic entity PreRender and the scenery vtable's PreRender entry both count into
  // gamePreRenders, together with the vehicles' PreRender.
  entityFake(game_.ReadU32(SceneryVtable() + 4 * kPreRenderSlot));

  // Model indexes 130 to 132 carry the three vehicle kinds. The 600s, 700s and 800s are the named
  // plants, buildings and street objects used below.
  build.SetModelInfo(130, kModelInfoVehicle, kVehicleAutomobile);
  build.SetModelInfo(131, kModelInfoVehicle, kVehicleBike);
  build.SetModelInfo(132, kModelInfoVehicle, kVehicleBoat);
  const char* plants[] = {"veg_palm01", "veg_bush02", "veg_tree3", "veg_fern01"};
  const char* buildings[] = {"office_block01", "hotel_wing2", "mall_front", "house_roof03"};
  const char* street[] = {"lamppost01", "bollard", "trafficlight1", "bench_wood"};
  for (int i = 0; i < 4; ++i) {
    build.Model(static_cast<int16_t>(600 + i), plants[i]);
    build.Model(static_cast<int16_t>(700 + i), buildings[i]);
    build.Model(static_cast<int16_t>(800 + i), street[i]);
  }

  for (int n = 0; n < size.vehicles; ++n) {
    // Vehicles stand eight to a row, 8 apart in x, with rows 12 apart in y: vehicle 13 sits at
    // (40, 12, 1). n % 7 of 0 to 4 gives a car, 5 a bike and 6 a boat.
    const RwV3d at{float(n % 8) * 8.0f, float(n / 8) * 12.0f, 1.0f};
    const int32_t kind = n % 7 < 5 ? kVehicleAutomobile : n % 7 == 5 ? kVehicleBike : kVehicleBoat;
    RwFrame* body = nullptr;
    CVehicle* v;
    if (kind == kVehicleAutomobile) {
      auto* car = build.NewVehicle<CAutomobile>(kind, 130, Placement(at), &body);
      const RwV3d offsets[4] = {{-0.8f, 1.3f, -0.2f}, {0.8f, 1.3f, -0.2f}, {-0.8f, -1.3f, -0.2f}, {0.8f, -1.3f, -0.2f}};
      for (int i = 0; i < 4; ++i) {
        RwFrame* wheel = rw_->Frame(Placement(offsets[i]), body);
        rw_->Atomic(wheel, WheelRing(0.35f));
        // Car wheels go in frames 1 to 4; the bike's two wheels go in frames 4 (y = 0.8) and 5 (y
        // = -0.8).
        car->frames[i + 1].set(wheel);
      }
      v = &car->vehicle;
    } else if (kind == kVehicleBike) {
      auto* bike = build.NewVehicle<CBike>(kind, 131, Placement(at), &body);
      for (int i = 4; i <= 5; ++i) {
        RwFrame* wheel = rw_->Frame(Placement({0, i == 4 ? 0.8f : -0.8f, -0.3f}), body);
        rw_->Atomic(wheel, WheelRing(0.3f));
        bike->frames[i].set(wheel);
      }
      v = &bike->vehicle;
    } else {
      // Boats use the automobile layout at z = 0, with no body frame handed out and no wheels.
      v = &build.NewVehicle<CAutomobile>(kind, 132, Placement({at.x, at.y, 0.0f}))->vehicle;
    }
    const uintptr_t vtable = TransportVtable(kind);
    // Slot addresses are kept rather than their contents, so Draw follows any patching of the
    // slots after construction.
    drawn_.push_back({v, vtable + 4 * kPreRenderSlot, vtable + 4 * kRenderSlot});
  }

  for (int n = 0; n < size.peds; ++n) {
    RwFrame* frame;
    // Peds stand ten to a row, 2 apart, starting at y = 100. Their frames are not kept.
    peds_.push_back(build.NewPed({float(n % 10) * 2.0f, 100.0f + float(n / 10) * 2.0f, 1.0f}, &frame));
  }

  const uintptr_t sceneryVtable = SceneryVtable();
  for (int n = 0; n < size.scenery; ++n) {
    // Twenty per row, 10 apart, starting at y = 200. n % 5 picks plant (0, 1), building (2, 3) or
    // street object (4), and n % 4 picks the model. For example, n = 7 is building 703 at (70,
    // 200, 0).
    const RwV3d at{float(n % 20) * 10.0f, 200.0f + float(n / 20) * 10.0f, 0.0f};
    const int16_t variant = static_cast<int16_t>(n % 4);
    CEntity* e;
    switch (n % 5) {
      case 0:
      case 1: {
        // Plants are built here rather than through SceneBuilder::Entity because they take the
        // cone mesh instead of a box. They carry the building type.
        e = rw_->New<CEntity>(0x80);
        e->typeAndStatus = kEntityBuilding;
        e->modelIndex = static_cast<int16_t>(600 + variant);
        e->placement = Placement(at);
        RwFrame* f = rw_->Frame(e->placement);
        rw_->Atomic(f, PlantMesh(1.5f, 6.0f));
        e->rwObject.set(rw_->AtomicObject(f));
        break;
      }
      case 2:
      case 3:
        e = build.Entity(kEntityBuilding, static_cast<int16_t>(700 + variant), at, {-5, -5, 0}, {5, 5, 20});
        break;
      default:
        e = build.Entity(kEntityObject, static_cast<int16_t>(800 + variant), at, {-0.2f, -0.2f, 0}, {0.2f, 0.2f, 5});
        break;
    }
    // A zero render slot is how Draw tells scenery from vehicles.
    drawn_.push_back({e, sceneryVtable + 4 * kPreRenderSlot, 0});  // no render slot: scenery
  }
}

// Defined here, where RwWorld is a complete type, so the unique_ptr can delete it.
StreetScene::~StreetScene() = default;

void StreetScene::Draw() {
  for (const Drawn& d : drawn_) {
    if (d.renderSlot) {
      auto* vehicle = static_cast<CVehicle*>(d.object);
      // Each slot is read anew on every draw, and PreRender runs before Render for each vehicle.
      game::CallGameThis<void(CVehicle*)>(game_.ReadU32(d.preRenderSlot), vehicle);
      game::CallGameThis<void(CVehicle*)>(game_.ReadU32(d.renderSlot), vehicle);
    } else {
      game::CallGameThis<void(CEntity*)>(game_.ReadU32(d.preRenderSlot), static_cast<CEntity*>(d.object));
    }
  }
}

void StreetScene::ForgetUpdates() { rw_->updates.clear(); }

}  // namespace sim
