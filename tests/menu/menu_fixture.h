#pragma once
// A started plug-in with a player the menu can find: a ped (on foot, as a
// passenger or as the driver of a car), pad 0, and the game's front-end menu
// flag, plus the menu's keys.
#include <cstring>
#include <string>

#include "game/entity.h"
#include "game/pool.h"
#include "profiles/verified_build.h"
#include "tests/drawing/drawing_fixture.h"
#include "ui/menu_state.h"
#include "ui/state.h"

using namespace game;
using namespace ui;

namespace menu_test {

constexpr int kF11 = 0x7A, kUp = 0x26, kDown = 0x28, kLeft = 0x25, kRight = 0x27;
constexpr int kCtrl = 0x11, kShift = 0x10, kAlt = 0x12;

enum class Seat { None, OnFoot, Passenger, Driver };

class MenuTest : public drawing_test::DrawingFrameTest {
 protected:
  void StartMenu(const std::string& ini = "", sim::Build build = sim::Build::Steam, bool firstFrame = true) {
    platform::host::ReleaseAllKeys();
    platform::host::SetOwnWindowInFront(true);
    Start(ini, build);
    ped_ = static_cast<uint8_t*>(game_->Allocate(game::kPedPoolEntrySize));
    vehicle_ = static_cast<uint8_t*>(game_->Allocate(sizeof(CVehicle)));
    pad_ = static_cast<uint8_t*>(game_->Allocate(0x200));
    SetU32(ped_, offsetof(CEntity, rwObject), 0x1234);
    game_->RegisterFunction<void*()>(profiles::Verified().ActiveMenuBinding->findPlayerPed,
                                     [this]() -> void* { return player_; });
    game_->RegisterFunction<void*(int32_t)>(profiles::Verified().ActiveMenuBinding->padGetPad,
                                            [this](int32_t n) -> void* { return n == 0 ? pad_ : nullptr; });
    SetSeat(Seat::OnFoot);
    if (firstFrame) Frame();  // the first reading of every key only starts its record
  }

  void SetSeat(Seat seat) {
    player_ = seat == Seat::None ? nullptr : ped_;
    ped_[offsetof(CPed, inVehicle)] = seat == Seat::OnFoot ? 0 : 1;
    SetU32(ped_, offsetof(CPed, vehicle), seat == Seat::OnFoot ? 0 : game::AddrOf(vehicle_));
    // A passenger's car has someone else at the wheel.
    SetU32(vehicle_, offsetof(CVehicle, driver), seat == Seat::Driver ? game::AddrOf(ped_) : 0x5000);
  }
  void SetPedState(int32_t state) { std::memcpy(ped_ + offsetof(CPed, pedState), &state, 4); }
  void SetGameMenuShown(bool shown) {
    const game::GameAddr manager = game::SymbolAddress(game::Sym::FrontEndMenuManager, game_->version());
    game_->Write(manager + game::kMenuActiveOffset, {static_cast<uint8_t>(shown ? 1 : 0)});
  }
  uint16_t PadControls() const {
    uint16_t v;
    std::memcpy(&v, pad_ + ui::kPadDisablePlayerControlsOffset, 2);
    return v;
  }

  void Hold(int key) { platform::host::SetKeyDown(key, true); }
  void Release(int key) { platform::host::SetKeyDown(key, false); }
  // F11 tapped between two frames, with the modifiers held during it.
  void PressF11(bool ctrl = false, bool shift = false, bool alt = false) {
    if (ctrl) Hold(kCtrl);
    if (shift) Hold(kShift);
    if (alt) Hold(kAlt);
    TapAndFrame(kF11);
    Release(kCtrl);
    Release(kShift);
    Release(kAlt);
  }
  void OpenMenu() {
    PressF11();
    ASSERT_TRUE(ui::Ui().PluginMenuState.open);
  }
  // Taps an arrow key between two frames.
  void Tap(int key) { TapAndFrame(key); }

  bool PickerAsked() const {
    for (const auto& line : NewLogLines())
      if (line == "music file picker opened" || line == "music picker unavailable or import already running")
        return true;
    return false;
  }

  static void SetU32(uint8_t* base, size_t offset, uint32_t v) { std::memcpy(base + offset, &v, 4); }

  uint8_t* ped_ = nullptr;
  uint8_t* vehicle_ = nullptr;
  uint8_t* pad_ = nullptr;
  void* player_ = nullptr;
};

}  // namespace menu_test
