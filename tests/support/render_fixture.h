#pragma once
// The render hook tests' fixture: the synthetic game with a RenderWare world,
// a fresh log, the built-in settings and the beat at a known phase; entities
// (cars, bikes, peds, cutscene objects, model infos) built with the game's
// layouts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/game_process_frame.h"
#include "app/startup.h"
#include "beat/beat_clock.h"
#include "beat/dj_state.h"
#include "beat/bounce_settings.h"
#include "bounce/building_groups.h"
#include "bounce/model_info_table.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/scenery_prerender.h"
#include "bounce/vegetation_catalog.h"
#include "bounce/vehicle_render_hooks.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/variables.h"
#include "game/version.h"
#include "platform/host/host_platform.h"
#include "profiles/hook_tables.h"
#include "sim/profile_image.h"
#include "sim/rw_world.h"
#include "sim/sim_scene.h"
#include "tests/support/plugin_state.h"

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

  // The shared object builders over this test's game and world.
  SceneBuilder Scene() { return SceneBuilder(*game_, *rw_); }
  CModelInfo* SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType = 0, CColModel* col = nullptr) {
    return Scene().SetModelInfo(model, type, vehicleType, col);
  }
  template <class T>
  T* NewVehicle(int32_t type, int16_t model, const RwMatrix& placement, RwFrame** body = nullptr) {
    return Scene().NewVehicle<T>(type, model, placement, body);
  }
  RwFrame* Wheel(RwFrame* body, RwV3d offset, float radius) { return Scene().Wheel(body, offset, radius); }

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
