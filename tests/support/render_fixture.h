#pragma once
// The render hook tests' fixture: the synthetic game with a RenderWare world,
// a fresh log, the built-in settings and the beat at a known phase; entities
// (cars, bikes, peds, cutscene objects, model infos) built with the game's
// layouts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/model_info_table.h"
#include "beat/building_groups.h"
#include "beat/ped_render_hooks.h"
#include "beat/render_restore.h"
#include "beat/scenery_ground.h"
#include "beat/scenery_mesh_bounds.h"
#include "beat/scenery_prerender.h"
#include "beat/vegetation_catalog.h"
#include "beat/vehicle_render_hooks.h"
#include "core/game_binding.h"
#include "core/game_process_frame.h"
#include "core/log.h"
#include "core/startup.h"
#include "game/variables.h"
#include "game/version.h"
#include "platform/host/host_platform.h"
#include "profiles/hook_tables.h"
#include "tests/support/plugin_state.h"
#include "tests/support/profile_image.h"
#include "tests/support/rw_world.h"

namespace render_test {

inline void ExpectNear(RwV3d got, RwV3d want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// The synthetic Steam game with a fresh log, the built-in settings, the beat
// at phase 0 (horizontal 0.8, vertical 1.2 with the default amplitude) and the
// RenderWare fakes installed.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { Boot(synthetic::Build::Steam); }

  void Boot(synthetic::Build build) {
    ResetAll();
    rw_.reset();
    game_.reset();
    game_ = std::make_unique<synthetic::SyntheticGame>(build);
    IsRetailExecutable = build == synthetic::Build::En10;
    folder_ = testing_support::FreshFolder();
    PluginLog = folder_ + "Quorlatine.log";
    rw_ = std::make_unique<RwWorld>(*game_);
    rw_->Install();
  }

  void TearDown() override {
    ResetAll();
    rw_.reset();
    game_.reset();
  }

  void ResetAll() {
    ResetRenderRestoreForTest();
    ResetVehicleRenderHooksForTest();
    ResetPedRenderHooksForTest();
    ResetModelInfoTableForTest();
    ResetSceneryPreRenderForTest();
    ResetSceneryGroundForTest();
    ResetVegetationCatalogForTest();
    ResetBuildingGroupsForTest();
    MeshBoundsCache.clear();
    PluginBounceSettings = BounceSettings{};
    BeatPhase = 0.0;
    DjMode = false;
    DjClockLive = false;
    IsRetailExecutable = false;
    for (auto& e : OriginalTransportRender) e = 0;
    for (auto& e : OriginalTransportPreRender) e = 0;
    for (auto& e : OriginalCutsceneSlots) e = 0;
    RwFrameUpdateObjects = saved_[0];
    RwFrameGetLTM = saved_[1];
    SkinClumpHierarchyGetter = saved_[2];
    PluginLog.clear();
  }

  // The log's texts after their tick.
  std::vector<std::string> Log() const {
    std::vector<std::string> out;
    for (const std::string& line : testing_support::Lines(testing_support::ReadText(folder_ + "Quorlatine.log")))
      out.push_back(testing_support::AfterTick(line));
    return out;
  }
  // The log's texts without the model table decision, which the first model
  // lookup writes.
  std::vector<std::string> BounceLog() const {
    std::vector<std::string> out;
    for (const std::string& t : Log())
      if (t.rfind("scenery model info table ", 0) != 0) out.push_back(t);
    return out;
  }

  int Version() const { return game::QueryGameVersion(); }
  void SetUserPause(bool on) {
    game_->Write(game::VariableAddress(game::GameVar::TimerUserPause, Version()), {uint8_t(on ? 1 : 0)});
  }

  // A model info entry for the model in the static table of the build.
  CModelInfo* SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType = 0, CColModel* col = nullptr) {
    auto* info = rw_->New<CModelInfo>(0x60);
    info->type = type;
    info->vehicleType = vehicleType;
    if (col) info->colModel.set(col);
    const uintptr_t table = TranslateSteamAddress(kModelInfoTableSteam, IsRetailExecutable);
    game_->WriteU32(table + 4u * static_cast<uint32_t>(model), game::AddrOf(info));
    return info;
  }

  // A vehicle object of the given layout with a body frame at its placement
  // (an RW clump); type is its own type field.
  template <class T>
  T* NewVehicle(int32_t type, int16_t model, const RwMatrix& placement, RwFrame** body = nullptr) {
    T* v = rw_->New<T>(0x400);
    CVehicle* base = reinterpret_cast<CVehicle*>(v);
    base->vehicleType = type;
    base->entity.modelIndex = model;
    base->entity.placement = placement;
    RwFrame* frame = rw_->Frame(placement);
    base->entity.rwObject.set(rw_->Clump(frame));
    if (body) *body = frame;
    return v;
  }

  // A wheel below the body: a child frame at offset with a ring of vertices
  // of the radius in its own y-z plane; its lowest point is offset.z - radius.
  RwFrame* Wheel(RwFrame* body, RwV3d offset, float radius) {
    RwFrame* f = rw_->Frame(Placement(offset), body);
    std::vector<RwV3d> ring;
    for (int i = 0; i < 8; ++i) {
      const float a = static_cast<float>(i) * 0.7853982f;
      ring.push_back({0.0f, radius * std::sin(a), radius * std::cos(a)});
    }
    rw_->Atomic(f, ring);
    return f;
  }

  std::unique_ptr<synthetic::SyntheticGame> game_;
  std::unique_ptr<RwWorld> rw_;
  std::string folder_;
  game::GameAddr saved_[3] = {RwFrameUpdateObjects, RwFrameGetLTM, SkinClumpHierarchyGetter};
};

// The same world on a plug-in that the start-up has verified and patched:
// the render hooks sit in the game's vtable slots.
class StartedRenderTest : public RenderTest {
 protected:
  void Start(synthetic::Build build) {
    testing_support::ResetPluginState();
    ResetGameProcessFrameForTest();
    initial_.Restore();
    Boot(build);
    synthetic::WriteProfileImage(*game_);
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    ASSERT_EQ(RunPluginStartup(), StartupOutcome::Running);
    // The game's RenderWare functions where verification found them.
    rw_->Install(RwFrameUpdateObjects, RwFrameGetLTM, SkinClumpHierarchyGetter);
  }
  void TearDown() override {
    RenderTest::TearDown();
    testing_support::ResetPluginState();
    ResetGameProcessFrameForTest();
    initial_.Restore();
    platform::host::ClearProtectionFailures();
  }

  testing_support::VerificationSnapshot initial_;
};

}  // namespace render_test
