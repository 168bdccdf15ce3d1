#pragma once
// A plug-in started on the synthetic 1.0 EN image, with the game round the
// free camera: the player's ped, pad 0, TheCamera's values where the game's
// operands point, and fakes of the game functions the hooks call that
// record their calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "camera/free_camera.h"
#include "camera/free_camera_hooks.h"
#include "camera/free_camera_install.h"
#include "camera/free_camera_tables.h"
#include "camera/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/camera.h"
#include "platform/host/system_host.h"
#include "tests/support/doubles/camera_scene.h"
#include "sim/synthetic_modules.h"
#include "tests/frame/frame_fixture.h"

namespace camera_test {

using camera::Camera;

struct GameCall {
  std::string name;
  uintptr_t object;
  uintptr_t argument;
  float value = 0;
};

class CameraTest : public frame_testing::StartedPluginTest {
 public:  // the test tables arrange the world through a reference to the fixture
  void BootCamera(const std::string& ini = "", sim::Build build = sim::Build::En10) {
    // Under VC:MP the join fade would black out the frames these tests
    // draw, through HUD calls this world does not fake.
    Boot(build, "[Club]\r\nJoinFade=0\r\n" + ini);
    ped_ = static_cast<CPed*>(game_->Allocate(0x400));
    otherPed_ = static_cast<CPed*>(game_->Allocate(0x400));
    pad_ = game_->Allocate(0x200);
    if (build != sim::Build::En10) return;
    SetPlayer(ped_);
    RegisterFakes();
  }
  void TearDown() override {
    if (vcmpBase_) sim::RemoveSyntheticVcmpModule();
    frame_testing::StartedPluginTest::TearDown();
  }

  void RegisterFakes() {
    using game::Sym;
    auto reg = [&](Sym s, auto fn) { game_->RegisterFunction(game::Resolve(s), std::function(fn)); };
    reg(Sym::PadGetPad, [this](int32_t n) -> void* { return n == 0 ? padAnswer_ : nullptr; });
    reg(Sym::FindPlayerPed, [this]() -> void* { return player_; });
    reg(Sym::PedCanStrafeOrMouseControl, [this](CPed* p) {
      calls_.push_back({"CanStrafeOrMouseControl", game::AddrOf(p), 0});
      return canStrafe_;
    });
    reg(Sym::CamUsing3rdPersonMouseCam, [this](void* c) {
      calls_.push_back({"Using3rdPersonMouseCam", game::AddrOf(c), 0});
      return mouseCam_;
    });
    const std::pair<Sym, const char*> controls[] = {{Sym::PlayerControl1stPersonRunAround, "RunAround"},
                                                    {Sym::PlayerControlZelda, "Zelda"},
                                                    {Sym::PlayerControlFighter, "Fighter"}};
    for (auto [sym, name] : controls)
      reg(sym, [this, name = std::string(name)](CPed* p, void* pad) {
        calls_.push_back({name, game::AddrOf(p), game::AddrOf(pad)});
      });
    reg(Sym::MatrixSetRotateZOnly, [this](game::RwMatrix* placeable, float heading) {
      calls_.push_back({"SetHeading", game::AddrOf(placeable), 0, heading});
    });
    reg(Sym::PadGetTarget, [this](void*) { return target_; });
    reg(Sym::PadGetWeapon, [this](void*) -> int16_t { return weapon_; });
    reg(Sym::PadGetPedWalkLeftRight, [this](void*) -> int16_t { return walkX_; });
    reg(Sym::PadGetPedWalkUpDown, [this](void*) -> int16_t { return walkY_; });
  }

  // CWorld::Players[0].m_pPed (where the game's own operand points) and the
  // ped FindPlayerPed answers.
  void SetPlayer(CPed* ped) {
    const uint32_t v = game::AddrOf(ped);
    std::memcpy(reinterpret_cast<void*>(sim::OperandTarget(camera::kPlayersPedOperand)), &v, 4);
    player_ = ped;
  }
  void SetFocusIndex(uint8_t index) { game_->Write(game::Resolve(game::Sym::FocusPlayerIndex), {index}); }
  void WriteByte(game::Sym symbol, uint8_t value) { game_->Write(game::Resolve(symbol), {value}); }
  // Stands the player on foot under the mouse camera (what the idle check samples).
  void StandUnderMouseCamera() {
    const uint16_t followPed = game::kCamModeFollowPed;
    std::memcpy(reinterpret_cast<void*>(sim::OperandTarget(camera::kFollowCameraOperand) + offsetof(CCam, mode)),
                &followPed, 2);
    game_->Write(game::Resolve(game::Sym::UseMouse3rdPerson), {1});
    ped_->pedState = game::kPedStateIdle;
  }

  // A vcmp-game.dll whose relocations the camera code now follows.
  uintptr_t LoadVcmp() {
    size_t mapped = 0;
    vcmpBase_ = sim::AddSyntheticVcmpModule(0, 0, &mapped, sim::kVcmpCameraModuleBytes);
    sim::RelocateCameraForVcmp(*game_, vcmpBase_);
    return vcmpBase_;
  }

  std::vector<std::string> CameraLines() const {
    std::vector<std::string> out;
    for (const std::string& line : LogLines()) {
      const std::string text = testing_support::AfterTick(line);
      if (text.rfind("Free camera", 0) == 0) out.push_back(text);
    }
    return out;
  }
  std::vector<std::string> CallNames() const {
    std::vector<std::string> out;
    for (const GameCall& c : calls_) out.push_back(c.name);
    return out;
  }
  void Frames(int n, uint64_t msEach = 33) {
    for (int i = 0; i < n; ++i) {
      game_->RunFrame();
      platform::host::AdvanceTickMs(msEach);
    }
  }

  CPed* ped_ = nullptr;
  CPed* otherPed_ = nullptr;
  void* pad_ = nullptr;
  void* padAnswer_ = nullptr;  // what GetPad(0) answers; set by tests that want a pad
  CPed* player_ = nullptr;
  bool canStrafe_ = true;
  bool mouseCam_ = true;
  bool target_ = false;
  int16_t weapon_ = 0;
  int16_t walkX_ = 0;
  int16_t walkY_ = 0;
  uintptr_t vcmpBase_ = 0;
  std::vector<GameCall> calls_;
};

}  // namespace camera_test
