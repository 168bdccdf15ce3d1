/*
 * Installs and runs the vehicle free camera. Once the on-foot camera is installed and the
 * string-camera call and its signatures match stock, one patch points that call at the assembly
 * entry, which forwards to ProcessCamOnAStringBody. Each frame the body puts back the Source the
 * previous orbit wrote, runs the game's string camera, and then UpdateFreeCameraLook reads camera,
 * car, pad and mouse into an OrbitView, lets StepVehicleCameraOrbit decide, and writes the result
 * back. VerifyVehicleFreeCameraHook re-checks the call and signatures and disengages the free
 * camera on any change. State lives in Camera().freeCamera and Camera().orbit.
 */
#include "camera/vehicle_camera.h"

#include <cstddef>
#include <cstring>

#include "camera/free_camera_hooks.h"
#include "camera/free_camera_install.h"
#include "camera/free_camera_tables.h"
#include "camera/game_memory.h"
#include "camera/state.h"
#include "camera/vehicle_orbit.h"
#include "core/log.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/camera.h"
#include "game/functions.h"
#include "game/pad.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace camera {

namespace {

// Only declared here because its definition depends on the platform and follows the assembly entry
// at the end of the file.
game::GameAddr StringCameraEntry();

// The stats line is written only on frames where frameCounter is a multiple of this, and only if
// orbitCount changed since the last line.
constexpr uint32_t kStatsEveryFrames = 3600;
// The ped fields the orbit reads end with m_bInVehicle.
constexpr size_t kPedFieldsEnd = offsetof(CPed, inVehicle) + 1;

// A flag byte that cannot be read counts as unset, so an unreadable flag keeps the orbit off.
bool ByteSet(game::Sym symbol) {
  const uintptr_t at = game::Resolve(symbol);
  return Readable(at, 1) && game::ReadGame<uint8_t>(at) != 0;
}

// An unreadable value reads as 0.0f; for the mouse state, that means no mouse input in the orbit
// step.
float FloatAt(game::Sym symbol, uint32_t offset = 0) {
  const uintptr_t at = game::Resolve(symbol);
  return Readable(at + offset, 4) ? game::ReadGame<float>(at + offset) : 0.0f;
}

Vec3f FromRw(const game::RwV3d& v) { return {v.x, v.y, v.z}; }
game::RwV3d ToRw(const Vec3f& v) { return {v.x, v.y, v.z}; }

// The game's line of sight with the flags the car camera uses.
bool GameLineOfSight(void*, const Vec3f& from, const Vec3f& to, Vec3f& hit) {
  // The context pointer is ignored.
  const game::RwV3d start = ToRw(from), end = ToRw(to);
  game::LineHit colPoint{};  // the game's collision point; its first three floats are the hit
  game::Ptr32<CEntity> entity{};
  const bool found =
      game::CallGame<game::LineOfSightSignature>(game::Resolve(game::Sym::ProcessLineOfSight), &start, &end, &colPoint,
                                                 &entity, true, false, false, true, false, true, true, false);
  // On no hit, `hit` is left untouched and only the false return tells the caller.
  if (found) hit = FromRw(colPoint.position);
  return found;
}

// Stops at the first query that answers true, so the later queries are not called that frame.
bool AnyPadQuery(void* pad) {
  for (game::Sym query : {game::Sym::PadQuery4AAC30, game::Sym::PadQuery4AAC90, game::Sym::PadQuery4AAC60})
    if (game::CallGameThis<bool(void*)>(game::Resolve(query), pad)) return true;
  return false;
}

// Whether the orbit may run for this camera this frame: the player drives
// (or sits in) the car the camera follows, under the mouse camera, with the
// game running and none of the looking keys held.
bool OrbitAllowed(uintptr_t vehicle, CPed* ped, void* pad) {
  const FreeCameraState& s = Camera().freeCamera;
  // The orbit obeys the on-foot switches too: a disengaged camera or a failed operand verdict
  // keeps it off.
  if (!s.vehicleInstalled || !s.vehicleOn || s.disengaged || !s.operandsAgree) return false;
  if (vehicle == 0 || !ped || !pad || !FocusIsPlayerZero()) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
  // The ped must be readable up to its in-vehicle byte, have that byte set, and point at the very
  // car the camera follows, so a camera on another car is left to the game.
  if (!Readable(at, kPedFieldsEnd) || game::ReadGame<uint8_t>(at + offsetof(CPed, inVehicle)) == 0 ||
      game::ReadGame<uint32_t>(at + offsetof(CPed, vehicle)) != vehicle)
    return false;
  if (!ByteSet(game::Sym::UseMouse3rdPerson) || !ByteSet(game::Sym::DisableMouseSteering)) return false;
  if (game::IsGamePaused()) return false;
  return !AnyPadQuery(pad);
}

}  // namespace

// An unreadable range counts as a mismatch; the message gives the unrebased address, and a pass
// leaves the message empty.
bool VerifyCallSiteBytes(std::string& message) {
  message.clear();
  for (const profiles::ProfileSignature& s : kVehicleCameraSignatures) {
    const uintptr_t at = game::RebaseGameAddress(s.address);
    if (Readable(at, s.length) && std::memcmp(reinterpret_cast<const void*>(at), s.bytes, s.length) == 0) continue;
    message = std::string("bytes differ: ") + s.name + " at " + core::FormatHex(s.address);
    return false;
  }
  return true;
}

void InstallVehicleFreeCamera() {
  FreeCameraState& s = Camera().freeCamera;
  if (s.vehicleInstalled || s.vehicleUnavailable) return;
  // A non-retail executable ends the attempt for good, while a missing on-foot install below only
  // returns without marking anything, so a later call may still install.
  if (!profiles::Verified().IsRetailExecutable) {
    s.vehicleUnavailable = true;
    return;
  }
  // The orbit shares the on-foot camera's checks and switches.
  if (!s.installed) return;
  std::string message;
  // The call must still reach the rebased stock string camera; if not, the message names what it
  // calls, and the byte check is skipped so the message holds only the first failure.
  const auto found = static_cast<uint32_t>(game::ResolveCallTarget(kStringCameraCallSite));
  if (found != game::RebaseGameAddress(kStringCameraStock))
    message = std::string(kStringCameraCallDescription) + " at " + core::FormatHex(kStringCameraCallSite) +
              " does not call " + core::FormatHex(kStringCameraStock) + " (calls " + core::FormatHex(found) + ")";
  if (message.empty()) VerifyCallSiteBytes(message);
  if (!message.empty()) {
    s.vehicleUnavailable = true;
    core::WriteLogLine("Free camera (vehicles): not installed, nothing written: " + message);
    return;
  }
  const game::GameAddr entry = StringCameraEntry();
  game::PatchPlan plan;
  plan.AddCall(game::RebaseGameAddress(kStringCameraCallSite), entry);
  if (!plan.Apply()) {
    s.vehicleUnavailable = true;
    core::WriteLogLine("Free camera (vehicles): not installed, call site not writable");
    return;
  }
  // Recorded only after Apply succeeds, because the re-check expects the live call to reach
  // exactly this address.
  s.vehicleHookTarget = entry;
  s.vehicleInstalled = true;
  core::WriteLogLine("Free camera (vehicles): installed, 1 call site and " +
                     std::to_string(std::size(kVehicleCameraSignatures)) +
                     " byte signatures verified; the mouse orbits the car camera, it swings back behind only while "
                     "driving without mouse input");
}

// ResetOrbit keeps lastFrameTime, the counters, restorePending and the saved sources, so a pending
// restore still happens.
void ResetVehicleCameraOrbit() { ResetOrbit(Camera().orbit); }

// Does nothing before install or after a disengage. A call that no longer reaches
// vehicleHookTarget, or a changed signature, goes to DisengageFreeCamera, which ends the foot and
// vehicle camera for the run.
void VerifyVehicleFreeCameraHook() {
  FreeCameraState& s = Camera().freeCamera;
  if (!s.vehicleInstalled || s.disengaged) return;
  std::string message;
  const auto found = static_cast<uint32_t>(game::ResolveCallTarget(kStringCameraCallSite));
  if (found != s.vehicleHookTarget)
    message = std::string(kStringCameraCallDescription) + " at " + core::FormatHex(kStringCameraCallSite) +
              " was rewritten after install (now calls " + core::FormatHex(found) + ")";
  else
    VerifyCallSiteBytes(message);
  if (!message.empty()) {
    DisengageFreeCamera(message);
    return;
  }
  VehicleCameraOrbit& o = Camera().orbit;
  // Example: at frameCounter 7200 with orbitCount 40 and 12 last logged, a line is written and 40
  // is remembered; at 10800 with no new orbit frames, nothing is written.
  if (o.orbitCount != o.lastLoggedOrbitCount && s.frameCounter % kStatsEveryFrames == 0) {
    core::WriteLogLine(std::string("Free camera (vehicles) stats: ") + (s.vehicleOn ? "on" : "off") +
                       " string-camera frames=" + std::to_string(o.stringCameraFrames) +
                       " orbiting=" + std::to_string(o.orbitCount) +
                       " idle-check windows restarted by teleport/new ped=" + std::to_string(Camera().idle.restarts));
    o.lastLoggedOrbitCount = o.orbitCount;
  }
}

void ProcessCamOnAStringBody(void* camera, const void* target, float a, float b, float c) {
  VehicleCameraOrbit& o = Camera().orbit;
  const uintptr_t at = reinterpret_cast<uintptr_t>(camera);
  if (o.restorePending) {
    // Only the Source this orbit wrote is put back: a camera that the game
    // or anything else moved since keeps the new place (a NaN never equals).
    if (at == o.camera && Readable(at, sizeof(CCam))) {
      game::RwV3d& source = reinterpret_cast<CCam*>(at)->source;
      if (source.x == o.writtenSource.x && source.y == o.writtenSource.y && source.z == o.writtenSource.z)
        source = ToRw(o.savedSource);
    }
    // The flag is cleared even when the camera differs or cannot be read, so an old Source is
    // never written on a later frame.
    o.restorePending = false;
  }
  // Runs after the restore, so the game's string camera starts from its own last Source rather
  // than the orbit's.
  game::CallGameThis<void(void*, const void*, float, float, float)>(game::Resolve(game::Sym::ProcessCamOnAString),
                                                                    camera, target, a, b, c);
  UpdateFreeCameraLook(camera);
}

void UpdateFreeCameraLook(void* camera) {
  VehicleCameraOrbit& o = Camera().orbit;
  // Counts every string-camera frame, including those where the orbit is refused.
  ++o.stringCameraFrames;
  const uintptr_t at = reinterpret_cast<uintptr_t>(camera);
  if (!Readable(at, sizeof(CCam))) {
    ResetOrbit(o);
    return;
  }
  auto* cam = reinterpret_cast<CCam*>(at);
  const uintptr_t vehicle = cam->targetEntity.raw;
  CPed* ped = PlayersZeroPed();
  void* pad = game::GetPad(0);
  // Any refusal forgets the offsets, so the next orbit starts behind the game's own placement.
  if (!OrbitAllowed(vehicle, ped, pad) || !Readable(vehicle, sizeof(game::VehicleMoveFields)) ||
      !Readable(reinterpret_cast<uintptr_t>(pad), sizeof(CPad))) {
    ResetOrbit(o);
    return;
  }

  OrbitView view;
  view.camera = at;
  view.vehicle = vehicle;
  view.source = FromRw(cam->source);
  view.front = FromRw(cam->front);
  view.fov = cam->fov;
  view.vehiclePosition = FromRw(reinterpret_cast<const CEntity*>(vehicle)->placement.pos);
  const auto* move = reinterpret_cast<const game::VehicleMoveFields*>(vehicle);
  view.moveSpeedX = move->moveSpeedX;
  view.moveSpeedY = move->moveSpeedY;
  // The first two floats of the new mouse state are its X and Y movement.
  view.mouseX = FloatAt(game::Sym::NewMouseControllerState, 0);
  view.mouseY = FloatAt(game::Sym::NewMouseControllerState, 4);
  view.accelHorizontal = FloatAt(game::Sym::MouseAccelHorizontal);
  view.accelVertical = FloatAt(game::Sym::MouseAccelVertical);
  view.controlsDisabled = static_cast<const CPad*>(pad)->disablePlayerControls != 0;
  view.now = platform::TickCount64();

  // The context is null because GameLineOfSight ignores it.
  const OrbitResult result = StepVehicleCameraOrbit(o, view, &GameLineOfSight, nullptr);
  // The whole record is replaced, including restorePending, which the step sets only when it
  // writes.
  o = result.orbit;
  // With no write, restorePending stays false after the body cleared it, so the next frame
  // restores nothing.
  if (!result.write) return;
  // Written after the game's string camera ran, so this frame is seen from the orbit's place.
  cam->source = ToRw(result.source);
  cam->front = ToRw(result.front);
  cam->up = ToRw(result.up);
}

}  // namespace camera

#if defined(_WIN32) && defined(__i386__)

// The entry the rewritten call reaches: thiscall with four stack arguments
// (the camera target's pointer and three floats) that it removes, keeping
// every register but eax as the game's string camera does.
extern "C" {
// The C body the assembly calls; force_align_arg_pointer realigns the stack on entry, as the
// game's caller need not keep the alignment the compiler assumes.
__attribute__((force_align_arg_pointer, cdecl)) void ql_camera_string_camera(void* camera, const void* target, float a,
                                                                             float b, float c) {
  camera::ProcessCamOnAStringBody(camera, target, a, b, c);
}
// Declares the assembly label as a function, so its address can be taken.
void ProcessCamOnAStringHook() __asm__("ql_ProcessCamOnAStringHook");
}

// After ecx and edx are saved, the arguments sit at esp+12 to esp+24. Each pushl 24(%esp) copies
// one of them, last first, since every push moves the next one to offset 24. Then push ecx adds
// the camera (this), giving the cdecl order camera, target, a, b, c. add $20 drops those five
// pushes, and ret $16 removes the four caller arguments as thiscall requires.
asm(".text\n"
    ".globl ql_ProcessCamOnAStringHook\n"
    "ql_ProcessCamOnAStringHook:\n"
    "  push %ecx\n"
    "  push %edx\n"
    "  pushl 24(%esp)\n"
    "  pushl 24(%esp)\n"
    "  pushl 24(%esp)\n"
    "  pushl 24(%esp)\n"
    "  push %ecx\n"
    "  call _ql_camera_string_camera\n"
    "  add $20, %esp\n"
    "  pop %edx\n"
    "  pop %ecx\n"
    "  ret $16\n");

namespace camera {
namespace {
// The address that InstallVehicleFreeCamera writes into the call and records as vehicleHookTarget.
game::GameAddr StringCameraEntry() { return game::CodeAddress(&ProcessCamOnAStringHook); }
}  // namespace
}  // namespace camera

#else

namespace camera {
namespace {
// The host has no game registers: the stand-in takes the camera as its first argument.
void ProcessCamOnAStringHook(void* camera, const void* target, float a, float b, float c) {
  ProcessCamOnAStringBody(camera, target, a, b, c);
}
game::GameAddr StringCameraEntry() { return game::CodeAddress(&ProcessCamOnAStringHook); }
}  // namespace
}  // namespace camera

#endif
