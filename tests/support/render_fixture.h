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
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/building_groups.h"
#include "bounce/model_info_table.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "bounce/vegetation_catalog.h"
#include "bounce/vehicle_render_hooks.h"
#include "core/log.h"
#include "core/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/version.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"
#include "sim/rw_world.h"
#include "sim/sim_scene.h"
#include "tests/support/plugin_state.h"

using namespace app;
using namespace beat;
using namespace bounce;
using namespace core;
using namespace game;
using namespace profiles;
using namespace sim;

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
  void SetUp() override { Boot(sim::Build::Steam); }

  void Boot(sim::Build build) {
    ResetAll();
    rw_.reset();
    game_.reset();
    game_ = std::make_unique<sim::SyntheticGame>(build);
    profiles::Verified().IsRetailExecutable = build == sim::Build::En10;
    folder_ = testing_support::FreshFolder();
    core::Core().PluginLog = folder_ + "Quorlatine.log";
    rw_ = std::make_unique<RwWorld>(*game_);
    rw_->Install();
  }

  void TearDown() override {
    ResetAll();
    rw_.reset();
    game_.reset();
  }

  void ResetAll() {
    bounce::Bounce().MeshBoundsCache.clear();
    beat::Beat().PluginBounceSettings = beat::BounceSettings{};
    beat::Beat().BeatPhase = 0.0;
    beat::Beat().DjMode = false;
    beat::Beat().DjClockLive = false;
    profiles::Verified().IsRetailExecutable = false;
    for (auto& e : bounce::Bounce().OriginalTransportRender) e = 0;
    for (auto& e : bounce::Bounce().OriginalTransportPreRender) e = 0;
    for (auto& e : bounce::Bounce().OriginalCutsceneSlots) e = 0;
    profiles::Verified().RwFrameUpdateObjects = saved_[0];
    profiles::Verified().RwFrameGetLTM = saved_[1];
    profiles::Verified().SkinClumpHierarchyGetter = saved_[2];
    core::Core().PluginLog.clear();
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
  // The bounce as a new game process has it: empty lists, no once-only line
  // written yet. The settings and the verified build stay.
  static void FreshBounce() { bounce::Bounce() = bounce::BounceState{}; }
  // Only the render-restore lists and the bounce being drawn, emptied without
  // restoring anything.
  static void ClearRenderRestore() {
    bounce::BounceState& b = bounce::Bounce();
    b.rootChangeLogged = false;
    b.FrameRestoreList.clear();
    b.SavedBlockList.clear();
    b.WheelAnchorCache.clear();
    b.CutscenePivotCache.clear();
    b.StagePropRestoreList.clear();
    b.PosedBoneArrays.clear();
    b.CurrentBouncingVehicle = nullptr;
    b.CurrentBounceFrame = nullptr;
  }
  void SetUserPause(bool on) {
    game_->Write(game::SymbolAddress(game::Sym::TimerUserPause, Version()), {uint8_t(on ? 1 : 0)});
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

  std::unique_ptr<sim::SyntheticGame> game_;
  std::unique_ptr<RwWorld> rw_;
  std::string folder_;
  game::GameAddr saved_[3] = {profiles::Verified().RwFrameUpdateObjects, profiles::Verified().RwFrameGetLTM,
                              profiles::Verified().SkinClumpHierarchyGetter};
};

// The same world on a plug-in that the start-up has verified and patched:
// the render hooks sit in the game's vtable slots.
class StartedRenderTest : public RenderTest {
 protected:
  void Start(sim::Build build) {
    testing_support::ResetPluginState();
    Boot(build);
    sim::WriteProfileImage(*game_);
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
    // The game's RenderWare functions where verification found them.
    rw_->Install();
  }
  void TearDown() override {
    RenderTest::TearDown();
    testing_support::ResetPluginState();
    platform::host::ClearProtectionFailures();
  }
};

}  // namespace render_test
