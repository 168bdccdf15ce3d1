/*
 * Gives the synthetic game image the functions the free camera calls, plus access to the camera
 * data its operands address. StandIn registers a body at a symbol's resolved address only when the
 * symbol resolves and nothing is registered there yet, so a double registered earlier keeps its
 * place. FreeCameraGameFunctions lists the callees by their En10 address and name for a host
 * image. OperandTarget reads a 32-bit pointer stored at a game operand address; CameraOrientation
 * and SetCameraOrientation read and write the float it points at.
 */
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
#include "game/functions.h"
#include "game/version.h"

namespace sim {

namespace {

using game::LineOfSightSignature;

template <class Sig>
void StandIn(SyntheticGame& game, game::Sym symbol, std::function<Sig> body) {
  const auto at = static_cast<game::GameAddr>(game::Resolve(symbol));
  if (at == 0) return;
  game::seam::Entry existing;
  // An existing entry is left alone, which makes repeated calls of StandInForCameraFunctions
  // harmless.
  if (game::seam::Find(at, existing)) return;
  game.RegisterFunction<Sig>(at, std::move(body), game::Row(symbol).name);
}

}  // namespace

std::vector<NamedGameFunction> FreeCameraGameFunctions() {
  using game::Sym;
  std::vector<NamedGameFunction> out;
  for (Sym fn : {Sym::CamUsing3rdPersonMouseCam, Sym::PedCanStrafeOrMouseControl, Sym::PlayerControl1stPersonRunAround,
                 Sym::PlayerControlZelda, Sym::PlayerControlFighter, Sym::MatrixSetRotateZOnly, Sym::PadGetTarget,
                 Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown, Sym::ProcessCamOnAString,
                 Sym::PadQuery4AAC30, Sym::PadQuery4AAC90, Sym::PadQuery4AAC60, Sym::ProcessLineOfSight})
    out.push_back({game::En10(fn), game::Row(fn).name});
  return out;
}

void StandInForCameraFunctions(SyntheticGame& game) {
  using game::Sym;
  StandIn<bool(CPed*)>(game, Sym::PedCanStrafeOrMouseControl, [](CPed*) { return false; });
  StandIn<bool(void*)>(game, Sym::CamUsing3rdPersonMouseCam, [](void*) { return false; });
  for (Sym control : {Sym::PlayerControl1stPersonRunAround, Sym::PlayerControlZelda, Sym::PlayerControlFighter})
    StandIn<void(CPed*, void*)>(game, control, [](CPed*, void*) {});
  StandIn<void(game::RwMatrix*, float)>(game, Sym::MatrixSetRotateZOnly, [](game::RwMatrix*, float) {});
  StandIn<bool(void*)>(game, Sym::PadGetTarget, [](void*) { return false; });
  for (Sym query : {Sym::PadGetWeapon, Sym::PadGetPedWalkLeftRight, Sym::PadGetPedWalkUpDown})
    StandIn<int16_t(void*)>(game, query, [](void*) -> int16_t { return 0; });
  // No pad and, next, no player ped: callers get null for both.
  StandIn<void*(int32_t)>(game, Sym::PadGetPad, [](int32_t) -> void* { return nullptr; });
  StandIn<void*()>(game, Sym::FindPlayerPed, []() -> void* { return nullptr; });
  StandIn<void(void*, const void*, float, float, float)>(game, Sym::ProcessCamOnAString,
                                                         [](void*, const void*, float, float, float) {});
  for (Sym query : {Sym::PadQuery4AAC30, Sym::PadQuery4AAC90, Sym::PadQuery4AAC60})
    StandIn<bool(void*)>(game, query, [](void*) { return false; });
  // Every line-of-sight query reports no hit, whatever its flags.
  StandIn<LineOfSightSignature>(game, Sym::ProcessLineOfSight,
                                [](const game::RwV3d*, const game::RwV3d*, game::LineHit*, game::Ptr32<CEntity>*, bool,
                                   bool, bool, bool, bool, bool, bool, bool) { return false; });
}

uintptr_t OperandTarget(uint32_t operandAddress) {
  uint32_t v;
  // The operand address is rebased to where the image is mapped; the four bytes found there are
  // returned as an address as they stand, with no rebasing.
  std::memcpy(&v, reinterpret_cast<const void*>(game::RebaseGameAddress(operandAddress)), 4);
  return v;
}

float CameraOrientation() {
  float v;
  // Copied byte by byte rather than dereferenced as a float, which keeps clear of alignment and
  // aliasing rules.
  std::memcpy(&v, reinterpret_cast<const void*>(OperandTarget(camera::kOrientationOperand)), 4);
  return v;
}

void SetCameraOrientation(float radians) {
  std::memcpy(reinterpret_cast<void*>(OperandTarget(camera::kOrientationOperand)), &radians, 4);
}

}  // namespace sim
