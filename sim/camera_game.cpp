#include "sim/camera_game.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "camera/free_camera_hooks.h"
#include "camera/free_camera_tables.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/camera.h"
#include "game/version.h"

namespace sim {

namespace {

template <class Sig>
void StandIn(SyntheticGame& game, game::Sym symbol, std::function<Sig> body) {
  const auto at = static_cast<game::GameAddr>(game::Resolve(symbol));
  if (at == 0) return;
  game::seam::Entry existing;
  if (game::seam::Find(at, existing)) return;
  game.RegisterFunction<Sig>(at, std::move(body), game::Row(symbol).name);
}

template <class Sig>
void Replace(SyntheticGame& game, game::Sym symbol, std::function<Sig> body) {
  game.RegisterFunction<Sig>(game::Resolve(symbol), std::move(body), game::Row(symbol).name);
}

game::GameAddr SiteTarget(int index) {
  return static_cast<game::GameAddr>(game::ResolveCallTarget(camera::kFreeCameraHookSites[index].site));
}

bool CallsStock(int index) {
  return SiteTarget(index) == game::RebaseGameAddress(camera::kFreeCameraHookSites[index].stockCallee);
}

}  // namespace

std::vector<NamedGameFunction> FreeCameraGameFunctions() {
  using game::Sym;
  std::vector<NamedGameFunction> out;
  for (Sym fn : {Sym::CamUsing3rdPersonMouseCam, Sym::PedCanStrafeOrMouseControl, Sym::PlayerControl1stPersonRunAround,
                 Sym::PlayerControlZelda, Sym::PlayerControlFighter, Sym::PlaceableSetHeading, Sym::PadGetTarget,
                 Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown})
    out.push_back({game::En10(fn), game::Row(fn).name});
  return out;
}

void StandInForCameraFunctions(SyntheticGame& game) {
  using game::Sym;
  StandIn<bool(CPed*)>(game, Sym::PedCanStrafeOrMouseControl, [](CPed*) { return false; });
  StandIn<bool(void*)>(game, Sym::CamUsing3rdPersonMouseCam, [](void*) { return false; });
  for (Sym control : {Sym::PlayerControl1stPersonRunAround, Sym::PlayerControlZelda, Sym::PlayerControlFighter})
    StandIn<void(CPed*, void*)>(game, control, [](CPed*, void*) {});
  StandIn<void(void*, float)>(game, Sym::PlaceableSetHeading, [](void*, float) {});
  StandIn<bool(void*)>(game, Sym::PadGetTarget, [](void*) { return false; });
  for (Sym query : {Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown})
    StandIn<int16_t(void*)>(game, query, [](void*) -> int16_t { return 0; });
  StandIn<void*(int32_t)>(game, Sym::PadGetPad, [](int32_t) -> void* { return nullptr; });
  StandIn<void*()>(game, Sym::FindPlayerPed, []() -> void* { return nullptr; });
}

void CallRunAroundSite(CPed* ped, void* pad) { game::CallGameThis<void(CPed*, void*)>(SiteTarget(0), ped, pad); }

bool CallCanStrafeSite(int index, CPed* ped) { return game::CallGameThis<bool(CPed*)>(SiteTarget(index), ped); }

bool CallMouseCamSite(int index, void* camera, CPed* ped) {
  if (CallsStock(index)) return game::CallGameThis<bool(void*)>(SiteTarget(index), camera);
  return game::CallGame<bool(void*, CPed*)>(SiteTarget(index), camera, ped);
}

uintptr_t OperandTarget(uint32_t operandAddress) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(game::RebaseGameAddress(operandAddress)), 4);
  return v;
}

float CameraOrientation() {
  float v;
  std::memcpy(&v, reinterpret_cast<const void*>(OperandTarget(camera::kOrientationOperand)), 4);
  return v;
}

void SetCameraOrientation(float radians) {
  std::memcpy(reinterpret_cast<void*>(OperandTarget(camera::kOrientationOperand)), &radians, 4);
}

FreeCameraScene::FreeCameraScene(SyntheticGame& game, CPed* player, float turnRadiansPerSecond)
    : player_(player), pad_(game.Allocate(0x200)), turn_(turnRadiansPerSecond) {
  using game::Sym;
  const uint32_t playerAddress = game::AddrOf(player);
  std::memcpy(reinterpret_cast<void*>(OperandTarget(camera::kPlayersPedOperand)), &playerAddress, 4);
  std::memcpy(reinterpret_cast<void*>(OperandTarget(0x47CDF2)), &playerAddress, 4);  // TheCamera.pTargetEntity
  const uint16_t followPed = game::kCamModeFollowPed;
  std::memcpy(reinterpret_cast<void*>(OperandTarget(camera::kFollowCameraOperand) + offsetof(CCam, mode)), &followPed,
              2);
  game.Write(game::Resolve(Sym::UseMouse3rdPerson), {1});
  game.Write(game::Resolve(Sym::FocusPlayerIndex), {0});

  Replace<void*()>(game, Sym::FindPlayerPed, [player]() -> void* { return player; });
  void* pad = pad_;
  Replace<void*(int32_t)>(game, Sym::PadGetPad, [pad](int32_t n) -> void* { return n == 0 ? pad : nullptr; });
  // A standing player under the mouse camera may strafe: the stock answers yes.
  Replace<bool(CPed*)>(game, Sym::PedCanStrafeOrMouseControl, [](CPed* ped) {
    return ped->pedState == game::kPedStateIdle || ped->pedState == game::kPedStateNone;
  });
  Replace<bool(void*)>(game, Sym::CamUsing3rdPersonMouseCam,
                       [](void* cam) { return static_cast<CCam*>(cam)->mode == game::kCamModeFollowPed; });
  for (Sym control : {Sym::PlayerControl1stPersonRunAround, Sym::PlayerControlZelda, Sym::PlayerControlFighter})
    Replace<void(CPed*, void*)>(game, control, [](CPed*, void*) {});
  Replace<void(void*, float)>(game, Sym::PlaceableSetHeading, [](void*, float) {});
  Replace<bool(void*)>(game, Sym::PadGetTarget, [](void*) { return false; });
  for (Sym query : {Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown})
    Replace<int16_t(void*)>(game, query, [](void*) -> int16_t { return 0; });
}

void FreeCameraScene::Step(double seconds) {
  SetCameraOrientation(camera::WrapAngleOrZero(CameraOrientation() + turn_ * static_cast<float>(seconds)));
  CallRunAroundSite(player_, pad_);
  if (CallCanStrafeSite(1, player_)) {
    // The follow camera turns its target to the camera's heading.
    auto* heading = reinterpret_cast<game::PedHeadingFields*>(player_);
    heading->rotationCur = heading->rotationDest = camera::WrapAngleOrZero(-CameraOrientation());
    ++turnsToCamera;
  }
}

}  // namespace sim
