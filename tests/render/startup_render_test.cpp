// The render hooks as the start-up installs them: a vehicle drawn through its
// patched vtable slot is scaled while the game's Render runs and is back to
// its exact matrix after the next frame; a slot that another module takes
// over is re-attached and chains to the newcomer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/game_process_frame.h"
#include "app/startup.h"
#include "bounce/state.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"
#include "tests/support/render_fixture.h"

using namespace app;
using namespace profiles;
using namespace sim;

using game::RwFrame;
using game::RwMatrix;
using render_test::Placement;
using render_test::SameBytes;
using sim::Build;

namespace {

class StartupRenderTest : public render_test::StartedRenderTest {
 protected:
  uintptr_t Vtable(int kind) const {
    for (const auto& row : profiles::Verified().TransportHookTable)
      if (static_cast<int>(row.kind) == kind) return game::ResolveGameAddress(row.vtable);
    return 0;
  }
  void DrawThroughSlot(CVehicle* v, uint32_t slot) {
    game::CallGameThis<void(CVehicle*)>(game_->ReadU32(Vtable(v->vehicleType) + 4 * slot), v);
  }
};

TEST_F(StartupRenderTest, VehicleDrawnThroughItsPatchedSlotIsScaledAndRestoredAtTheNextFrame) {
  for (Build build : {Build::En10, Build::Steam}) {
    SCOPED_TRACE(sim::BuildName(build));
    Start(build);
    RwFrame* body;
    CAutomobile* car = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({10, 20, 1}), &body);
    for (int i = 1; i <= 4; ++i) car->frames[i].set(Wheel(body, {0, float(i) - 2.5f, -0.2f}, 0.35f));
    const RwMatrix before = body->modelling;

    // The game's own PreRender and Render behind the slots.
    std::vector<std::string> ran;
    RwMatrix seen{};
    CVehicle* bouncing = nullptr;
    game_->RegisterFunction<void(CVehicle*)>(bounce::Bounce().OriginalTransportPreRender[kVehicleAutomobile],
                                             [&](CVehicle* v) {
                                               ran.push_back("PreRender");
                                               EXPECT_EQ(v, &car->vehicle);
                                               EXPECT_EQ(bounce::Bounce().CurrentBouncingVehicle, &car->vehicle);
                                               EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
                                             });
    game_->RegisterFunction<void(CVehicle*)>(bounce::Bounce().OriginalTransportRender[kVehicleAutomobile],
                                             [&](CVehicle* v) {
                                               ran.push_back("Render");
                                               EXPECT_EQ(v, &car->vehicle);
                                               seen = body->modelling;
                                               bouncing = bounce::Bounce().CurrentBouncingVehicle;
                                             });

    DrawThroughSlot(&car->vehicle, 12);
    DrawThroughSlot(&car->vehicle, 13);
    EXPECT_EQ(ran, (std::vector<std::string>{"PreRender", "Render"}));
    EXPECT_EQ(bouncing, &car->vehicle);
    // Phase 0 with the built-in amplitude: 0.8 across, 1.2 up; the lift keeps
    // the tyres' lowest point (0.55 below the body) where it was.
    const float lift = (1 - 1.2f) * -0.55f;
    EXPECT_FLOAT_EQ(seen.right.x, 0.8f);
    EXPECT_FLOAT_EQ(seen.up.y, 0.8f);
    EXPECT_FLOAT_EQ(seen.at.z, 1.2f);
    EXPECT_NEAR(seen.pos.z, 1 + lift, 1e-5f);
    EXPECT_EQ(seen.pos.x, 10.0f);
    EXPECT_EQ(bounce::Bounce().CurrentBouncingVehicle, nullptr);

    game_->RunFrame();
    EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
    EXPECT_TRUE(bounce::Bounce().FrameRestoreList.empty());
    EXPECT_TRUE(bounce::Bounce().WheelAnchorCache.empty());
  }
}

TEST_F(StartupRenderTest, ReplacedSlotsAreReattachedAndChainToTheNewcomer) {
  Start(Build::Steam);
  const game::GameAddr renderHook = game::CodeAddress(&bounce::TransportRenderHook);
  const game::GameAddr preRenderHook = game::CodeAddress(&bounce::TransportPreRenderHook);
  std::vector<std::string> ran;
  auto foreign = [&](const char* name) {
    const auto a = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
    game_->RegisterFunction<void(CVehicle*)>(a, [&ran, name](CVehicle*) { ran.push_back(name); });
    return a;
  };
  const game::GameAddr boatRender = foreign("other module's boat Render");
  const game::GameAddr heliPreRender = foreign("other module's heli PreRender");
  const uintptr_t boat = Vtable(kVehicleBoat), heli = Vtable(kVehicleHeli);

  // Another module replaces the boat's Render and the helicopter's PreRender.
  game_->WriteU32(boat + 0x34, boatRender);
  game_->WriteU32(heli + 0x30, heliPreRender);
  // The next game-process frame puts the hooks back; a failed protection
  // change leaves the slot for the frame after, silently.
  platform::host::FailProtectionAt(boat + 0x30);
  game_->RunFrame();
  EXPECT_EQ(game_->ReadU32(boat + 0x34), boatRender);
  EXPECT_EQ(game_->ReadU32(heli + 0x30), preRenderHook);
  platform::host::ClearProtectionFailures();
  game_->RunFrame();
  EXPECT_EQ(game_->ReadU32(boat + 0x34), renderHook);
  EXPECT_EQ(bounce::Bounce().OriginalTransportRender[kVehicleBoat], boatRender);
  EXPECT_EQ(bounce::Bounce().OriginalTransportPreRender[kVehicleHeli], heliPreRender);

  // The hooks now chain to the newcomers.
  RwFrame* body;
  CVehicle* b = &NewVehicle<CAutomobile>(kVehicleBoat, 300, Placement({}), &body)->vehicle;
  CVehicle* h = &NewVehicle<CAutomobile>(kVehicleHeli, 301, Placement({}), &body)->vehicle;
  DrawThroughSlot(b, 13);
  DrawThroughSlot(h, 12);
  EXPECT_EQ(ran, (std::vector<std::string>{"other module's boat Render", "other module's heli PreRender"}));

  // Replaced again: put back again, logged once per kind.
  game_->WriteU32(boat + 0x34, boatRender);
  game_->RunFrame();
  EXPECT_EQ(game_->ReadU32(boat + 0x34), renderHook);
  std::vector<std::string> lines;
  for (const std::string& l : Log())
    if (l.find("re-attached") != std::string::npos) lines.push_back(l);
  char boatLine[128], heliLine[128];
  std::snprintf(boatLine, sizeof(boatLine), "transport 1 render hook re-attached over 0x%08X", boatRender);
  // Only slot 12 had been replaced: the line names the hook's own address.
  std::snprintf(heliLine, sizeof(heliLine), "transport 3 render hook re-attached over 0x%08X", renderHook);
  EXPECT_EQ(lines, (std::vector<std::string>{heliLine, boatLine}));
}

// A newcomer that chains to the entry it found (our hook) becomes our saved
// entry once the hook is re-attached over it: the hook calls it, it calls the
// hook again. The second entry goes straight to the game's own function and
// bounces nothing: one bounce per render, whatever the depth would have been.
TEST_F(StartupRenderTest, ANewcomerThatChainsToTheHookRunsOnceAndTheGameOnce) {
  Start(Build::Steam);
  for (const uint32_t slot : {12u, 13u}) {
    SCOPED_TRACE(slot);
    const uintptr_t car = Vtable(kVehicleAutomobile);
    const game::GameAddr ours = game_->ReadU32(car + 4 * slot);
    const game::GameAddr gameEntry = slot == 12 ? bounce::Bounce().OriginalTransportPreRender[kVehicleAutomobile]
                                                : bounce::Bounce().OriginalTransportRender[kVehicleAutomobile];
    RwFrame* body;
    CAutomobile* automobile = NewVehicle<CAutomobile>(kVehicleAutomobile, 130, Placement({10, 20, 1}), &body);
    const RwMatrix before = body->modelling;
    int newcomerCalls = 0, gameCalls = 0, depth = 0;
    RwMatrix seenByGame{};
    const auto newcomer = static_cast<game::GameAddr>(game_->NewFakeFunctionAddress());
    game_->RegisterFunction<void(CVehicle*)>(newcomer, [&, ours](CVehicle* v) {
      ++newcomerCalls;
      if (++depth > 8) return;                       // the fault would recurse; stop it here so the test can report it
      game::CallGameThis<void(CVehicle*)>(ours, v);  // chains to what it found
    });
    game_->RegisterFunction<void(CVehicle*)>(gameEntry, [&](CVehicle*) {
      ++gameCalls;
      seenByGame = body->modelling;
    });
    game_->WriteU32(car + 4 * slot, newcomer);
    game_->RunFrame();  // re-attaches the hook over the newcomer
    ASSERT_EQ(game_->ReadU32(car + 4 * slot), ours);

    DrawThroughSlot(&automobile->vehicle, slot);
    EXPECT_EQ(newcomerCalls, 1);
    EXPECT_EQ(gameCalls, 1);
    if (slot == 13) {
      // Scaled once: the frame the game drew is the one bounce, not a bounce of a bounce.
      EXPECT_EQ(bounce::Bounce().FrameRestoreList.size(), 1u);
      EXPECT_FALSE(SameBytes(&seenByGame, &before, sizeof(RwMatrix)));
    }
    bounce::RestoreRenderFrames();
    EXPECT_TRUE(SameBytes(&body->modelling, &before, sizeof(RwMatrix)));
  }
}

}  // namespace
