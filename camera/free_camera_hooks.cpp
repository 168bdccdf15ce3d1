#include "camera/free_camera_hooks.h"
#include "camera/game_memory.h"

#include <cmath>
#include <cstddef>

#include "camera/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/camera.h"
#include "game/functions.h"
#include "game/version.h"

namespace camera {

namespace {

constexpr size_t kPedHeadingEnd = offsetof(CPed, rotationDest) + 4;

bool StockCanStrafe(CPed* ped) {
  return game::CallGameThis<bool(CPed*)>(game::Resolve(game::Sym::PedCanStrafeOrMouseControl), ped);
}

void StockRunAround(CPed* ped, void* pad) {
  game::CallGameThis<void(CPed*, void*)>(game::Resolve(game::Sym::PlayerControl1stPersonRunAround), ped, pad);
}

// A stock true answer becomes false while the free camera governs the ped.
bool SuppressWhenEngaged(bool stock, const CPed* ped) {
  if (!stock) return false;
  if (GetFreeCameraEngagement(ped) != FreeCameraEngagement::Engaged) return true;
  ++Camera().freeCamera.suppressedCount;
  return false;
}

// Aiming or firing: the player faces where the camera looks, as the stock
// mouse camera would have kept him, before the stock run-around runs.
void SnapToCamera(CPed* ped) {
  if (!StockCanStrafe(ped)) return;
  float orientation = 0;
  const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
  if (!ReadCameraOrientation(orientation) || !Readable(at, kPedHeadingEnd)) return;
  const float heading = WrapAngleOrZero(-orientation);
  auto* fields = reinterpret_cast<CPed*>(at);
  // A NaN compares unequal, so a broken heading is replaced too.
  if (fields->rotationCur == heading && fields->rotationDest == heading) return;
  fields->rotationCur = heading;
  fields->rotationDest = heading;
  // CPlaceable::SetHeading: the placeable's matrix sits 4 bytes in.
  game::SetRotateZOnly(reinterpret_cast<game::RwMatrix*>(at + game::kPlaceableOffset), heading);
  ++Camera().freeCamera.snapCount;
}

}  // namespace

float WrapAngleOrZero(float angle) {
  if (!std::isfinite(angle)) return 0.0f;
  constexpr float kPi = 3.1415927f;
  constexpr float kTwoPi = 6.2831855f;
  while (angle >= kPi) angle -= kTwoPi;
  while (angle < -kPi) angle += kTwoPi;
  return angle;
}

uint32_t ReadOperandValue(uint32_t operandAddress) {
  const uintptr_t at = game::RebaseGameAddress(operandAddress);
  return Readable(at, 4) ? game::ReadGame<uint32_t>(at) : 0;
}

CPed* PlayersZeroPed() {
  const uint32_t slot = ReadOperandValue(kPlayersPedOperand);
  if (!Readable(slot, 4)) return nullptr;
  return game::PtrAt<CPed>(game::ReadGame<uint32_t>(slot));
}

bool ReadCameraOrientation(float& out) {
  const uint32_t at = ReadOperandValue(kOrientationOperand);
  if (!Readable(at, 4)) return false;
  out = game::ReadGame<float>(at);
  return true;
}

bool FocusIsPlayerZero() {
  const uintptr_t at = game::Resolve(game::Sym::FocusPlayerIndex);
  return Readable(at, 1) && game::ReadGame<uint8_t>(at) == 0;
}

FreeCameraEngagement GetFreeCameraEngagement(const CPed* ped) {
  const FreeCameraState& s = Camera().freeCamera;
  if (!s.installed || s.disengaged || !s.on || !s.operandsAgree) return FreeCameraEngagement::Off;
  if (!ped || !FocusIsPlayerZero() || ped != PlayersZeroPed()) return FreeCameraEngagement::OtherPed;
  void* pad = game::GetPad(0);
  if (!pad) return FreeCameraEngagement::OtherPed;
  if (game::CallGameThis<bool(void*)>(game::Resolve(game::Sym::PadGetTarget), pad) ||
      game::CallGameThis<int16_t(void*)>(game::Resolve(game::Sym::PadGetWeapon), pad) != 0)
    return FreeCameraEngagement::AimingOrFiring;
  return FreeCameraEngagement::Engaged;
}

bool CanStrafeOrMouseControlBody(CPed* ped) { return SuppressWhenEngaged(StockCanStrafe(ped), ped); }

bool UsingMouseCamHook(void* camera, CPed* ped) {
  const bool stock = game::CallGameThis<bool(void*)>(game::Resolve(game::Sym::CamUsing3rdPersonMouseCam), camera);
  return SuppressWhenEngaged(stock, ped);
}

void PlayerControlRunAroundBody(CPed* ped, void* pad) {
  FreeCameraState& s = Camera().freeCamera;
  switch (GetFreeCameraEngagement(ped)) {
    case FreeCameraEngagement::Engaged: {
      ++s.engagedCount;
      // The game's own controls that turn the player only toward where he
      // walks: the fighting ones in a fight, the walking ones otherwise.
      const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
      const bool fighting = Readable(at + offsetof(CPed, pedState), 4) &&
                            game::ReadGame<int32_t>(at + offsetof(CPed, pedState)) == game::kPedStateFight;
      const game::GameAddr control =
          game::Resolve(fighting ? game::Sym::PlayerControlFighter : game::Sym::PlayerControlZelda);
      game::CallGameThis<void(CPed*, void*)>(control, ped, pad);
      return;
    }
    case FreeCameraEngagement::AimingOrFiring:
      ++s.aimingCount;
      SnapToCamera(ped);
      break;
    case FreeCameraEngagement::OtherPed: ++s.otherPedCount; break;
    case FreeCameraEngagement::Off: break;
  }
  StockRunAround(ped, pad);
}

}  // namespace camera

#if defined(_WIN32) && defined(__i386__)

// The entries the game's code calls. Each keeps every register the stock
// callee keeps (all but eax) and hands the plain body what the game holds in
// its registers; the run-around removes its one stack argument as the stock
// function does. The bodies realign the stack for themselves.
extern "C" {
__attribute__((force_align_arg_pointer, cdecl)) bool ql_camera_can_strafe(CPed* ped) {
  return camera::CanStrafeOrMouseControlBody(ped);
}
__attribute__((force_align_arg_pointer, cdecl)) bool ql_camera_mouse_cam(void* camera, CPed* ped) {
  return camera::UsingMouseCamHook(camera, ped);
}
__attribute__((force_align_arg_pointer, cdecl)) void ql_camera_run_around(CPed* ped, void* pad) {
  camera::PlayerControlRunAroundBody(ped, pad);
}
void CanStrafeOrMouseControlHook() __asm__("ql_CanStrafeOrMouseControlHook");
void UsingMouseCamEntryEbx() __asm__("ql_UsingMouseCamEntryEbx");
void UsingMouseCamEntryEbp() __asm__("ql_UsingMouseCamEntryEbp");
void PlayerControlRunAroundHook() __asm__("ql_PlayerControlRunAroundHook");
}

asm(".text\n"
    ".globl ql_CanStrafeOrMouseControlHook\n"
    "ql_CanStrafeOrMouseControlHook:\n"
    "  push %ecx\n"
    "  push %edx\n"
    "  push %ecx\n"
    "  call _ql_camera_can_strafe\n"
    "  add $4, %esp\n"
    "  pop %edx\n"
    "  pop %ecx\n"
    "  ret\n"
    ".globl ql_UsingMouseCamEntryEbx\n"
    "ql_UsingMouseCamEntryEbx:\n"
    "  push %ecx\n"
    "  push %edx\n"
    "  push %ebx\n"
    "  push %ecx\n"
    "  call _ql_camera_mouse_cam\n"
    "  add $8, %esp\n"
    "  pop %edx\n"
    "  pop %ecx\n"
    "  ret\n"
    ".globl ql_UsingMouseCamEntryEbp\n"
    "ql_UsingMouseCamEntryEbp:\n"
    "  push %ecx\n"
    "  push %edx\n"
    "  push %ebp\n"
    "  push %ecx\n"
    "  call _ql_camera_mouse_cam\n"
    "  add $8, %esp\n"
    "  pop %edx\n"
    "  pop %ecx\n"
    "  ret\n"
    ".globl ql_PlayerControlRunAroundHook\n"
    "ql_PlayerControlRunAroundHook:\n"
    "  push %ecx\n"
    "  push %edx\n"
    "  pushl 12(%esp)\n"
    "  push %ecx\n"
    "  call _ql_camera_run_around\n"
    "  add $8, %esp\n"
    "  pop %edx\n"
    "  pop %ecx\n"
    "  ret $4\n");

#else

namespace camera {

namespace {

// Stand-ins for the entries: the host has no game registers, so the test
// that plays a site hands the entry what the game would hold in them.
void PlayerControlRunAroundHook(CPed* ped, void* pad) { PlayerControlRunAroundBody(ped, pad); }
bool CanStrafeOrMouseControlHook(CPed* ped) { return CanStrafeOrMouseControlBody(ped); }
bool UsingMouseCamEntryEbx(void* camera, CPed* ped) { return UsingMouseCamHook(camera, ped); }
bool UsingMouseCamEntryEbp(void* camera, CPed* ped) { return UsingMouseCamHook(camera, ped); }

}  // namespace
}  // namespace camera

#endif

namespace camera {

game::GameAddr FreeCameraHookEntry(FreeCameraHookKind kind) {
  switch (kind) {
    case FreeCameraHookKind::RunAround: return game::CodeAddress(&PlayerControlRunAroundHook);
    case FreeCameraHookKind::CanStrafe: return game::CodeAddress(&CanStrafeOrMouseControlHook);
    case FreeCameraHookKind::MouseCamEbx: return game::CodeAddress(&UsingMouseCamEntryEbx);
    case FreeCameraHookKind::MouseCamEbp: return game::CodeAddress(&UsingMouseCamEntryEbp);
  }
  return 0;
}

}  // namespace camera
