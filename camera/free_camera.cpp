/*
 * Drives the free camera from the per-frame call. It reads the two ini switches once, installs the
 * on-foot hooks and then the vehicle hook, and on each 120th installed frame re-checks every
 * patched site, context call, byte signature and shifted operand. The first site mismatch
 * disengages for good; an operand disagreement only pauses engagement. All state sits in
 * Camera().freeCamera and Camera().idle, which the install and hook code share. On the retail
 * executable it also samples an idle window each frame: while the local player stands still under
 * the stock mouse camera, it sums how far the camera and the ped heading turn and logs a verdict
 * when the window closes.
 */
#include "camera/free_camera.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "camera/free_camera_hooks.h"
#include "camera/free_camera_install.h"
#include "camera/free_camera_tables.h"
#include "camera/game_memory.h"
#include "camera/state.h"
#include "camera/vehicle_camera.h"
#include "core/config_file.h"
#include "core/log.h"
#include "core/text_format.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/camera.h"
#include "game/functions.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/ini.h"
#include "profiles/verified_build.h"

namespace camera {

namespace {

// frameCounter counts only installed frames, so the first re-check comes on the 120th frame after
// install.
constexpr uint32_t kRecheckEveryFrames = 120;
// Both waits must pass: from when the module was first seen and from install.
constexpr uint64_t kAllVerifiedAfterMs = 10000;
constexpr uint64_t kStatsEveryMs = 60000;
constexpr double kDegreesPerRadian = 57.2957795;
// An idle window reports only after lasting kIdleShortestMs and once the camera has turned at
// least kIdleCameraTurnDegrees; the ped counts as TURNED from kIdlePedTurnDegrees.
constexpr uint64_t kIdleWindowMs = 10000;
constexpr uint64_t kIdleShortestMs = 1000;
constexpr double kIdleCameraTurnDegrees = 20;
constexpr double kIdlePedTurnDegrees = 5;
constexpr uint32_t kIdleReportCap = 200;
constexpr uint64_t kIdleReportGapMs = 10000;
// Compared with a squared distance so no square root is needed: 1.5 * 1.5 = 2.25.
constexpr float kIdleMoveLimitSquared = 2.25f;  // 1.5 units
// m_bInVehicle is the last ped field the diagnostic reads.
constexpr size_t kPedFieldsEnd = offsetof(CPed, inVehicle) + 1;
// The heading fields must lie inside the range IsStandingUnderMouseCamera proves readable, because
// TrackFreeCameraIdle then reads them unchecked.
static_assert(offsetof(CPed, rotationDest) + 4 <= kPedFieldsEnd);

// Each flag is set before its key is read, so each key is read once per run; a missing key
// defaults to 1 (on), and any nonzero value means on.
void ReadSwitches() {
  FreeCameraState& s = Camera().freeCamera;
  if (!s.settingsRead) {
    s.settingsRead = true;
    s.on = platform::IniReadInt(core::ConfigIniPath(), "Controls", "FreeCamera", 1) != 0;
    if (!s.on) core::WriteLogLine("Free camera off ([Controls] FreeCamera=0); nothing patched");
  }
  if (!s.vehicleSettingsRead) {
    s.vehicleSettingsRead = true;
    s.vehicleOn = platform::IniReadInt(core::ConfigIniPath(), "Controls", "FreeCameraVehicle", 1) != 0;
    if (!s.vehicleOn)
      core::WriteLogLine("Free camera in vehicles off ([Controls] FreeCameraVehicle=0); car camera not patched");
  }
}

// Logs once, and only while operands agree. Example: install at 5000 ms and module first seen at
// 8000 ms give the earliest log at 18000 ms. Runs only on re-check frames.
void LogAllVerifiedOnce(uint64_t now) {
  FreeCameraState& s = Camera().freeCamera;
  if (VcmpModuleBase() == 0) return;
  if (s.vcmpFirstSeen == 0) s.vcmpFirstSeen = now;
  if (s.allVerifiedLogged || !s.operandsAgree || now - s.vcmpFirstSeen < kAllVerifiedAfterMs ||
      now - s.installTime < kAllVerifiedAfterMs)
    return;
  s.allVerifiedLogged = true;
  core::WriteLogLine("Free camera: all " + std::to_string(kFreeCameraHookCount) + " patched sites and " +
                     std::to_string(std::size(kFreeCameraContextCalls) + std::size(kFreeCameraSignatures) +
                                    std::size(kFreeCameraOperands)) +
                     " context checks still verified with vcmp-game.dll initialised (camera +" +
                     core::FormatHex(s.cameraShift) + ", players +" + core::FormatHex(s.playersShift) + ")");
}

// The timer advances even when nothing is logged. A change in suppressed or snaps alone never
// triggers a line; only engaged, aiming or other-ped changes do.
void LogStatsWhenDue(uint64_t now) {
  FreeCameraState& s = Camera().freeCamera;
  if (now < s.nextStatsTime) return;
  s.nextStatsTime = now + kStatsEveryMs;
  if (s.engagedCount == s.lastLoggedEngaged && s.aimingCount == s.lastLoggedAiming &&
      s.otherPedCount == s.lastLoggedOtherPed)
    return;
  core::LogLine("Free camera stats: %s engaged=%lu aiming/firing=%lu other-ped=%lu suppressed=%lu snaps=%lu",
                s.on ? "on" : "off", static_cast<unsigned long>(s.engagedCount),
                static_cast<unsigned long>(s.aimingCount), static_cast<unsigned long>(s.otherPedCount),
                static_cast<unsigned long>(s.suppressedCount), static_cast<unsigned long>(s.snapCount));
  s.lastLoggedEngaged = s.engagedCount;
  s.lastLoggedAiming = s.aimingCount;
  s.lastLoggedOtherPed = s.otherPedCount;
}

// The player stands on foot under the stock mouse camera and touches
// neither the walking keys nor the weapon: what the game does to his heading
// now is the camera's doing alone.
bool IsStandingUnderMouseCamera(CPed* ped) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
  // This one range covers every ped field read here and later by TrackFreeCameraIdle.
  if (!ped || !Readable(at, kPedFieldsEnd)) return false;
  void* pad = game::GetPad(0);
  if (!pad) return false;
  if (game::ReadGame<uint8_t>(at + offsetof(CPed, inVehicle)) != 0 || game::IsGamePaused()) return false;
  // The camera is found through the game's own operand, so a shifted camera is followed.
  const uint32_t cam = ReadOperandValue(kFollowCameraOperand);
  if (!Readable(cam + offsetof(CCam, mode), 2) ||
      game::ReadGame<uint16_t>(cam + offsetof(CCam, mode)) != game::kCamModeFollowPed)
    return false;
  const uintptr_t mouse = game::Resolve(game::Sym::UseMouse3rdPerson);
  if (!Readable(mouse, 1) || game::ReadGame<uint8_t>(mouse) == 0) return false;
  const int32_t state = game::ReadGame<int32_t>(at + offsetof(CPed, pedState));
  if (state != game::kPedStateIdle && state != game::kPedStateNone) return false;
  // All four pad queries go through the game's own pad functions and must report nothing pressed.
  return game::CallGameThis<int16_t(void*)>(game::Resolve(game::Sym::PadGetPedWalkLeftRight), pad) == 0 &&
         game::CallGameThis<int16_t(void*)>(game::Resolve(game::Sym::PadGetPedWalkUpDown), pad) == 0 &&
         !game::CallGameThis<bool(void*)>(game::Resolve(game::Sym::PadGetTarget), pad) &&
         game::CallGameThis<int16_t(void*)>(game::Resolve(game::Sym::PadGetWeapon), pad) == 0;
}

// A disengaged or unavailable camera reads as unavailable even when its switch is on.
const char* StateWord() {
  const FreeCameraState& s = Camera().freeCamera;
  if (s.disengaged || s.unavailable) return "unavailable";
  return s.installed && s.on ? "on" : "off";
}

}  // namespace

// Switches are read before any install, and the vehicle camera only after the on-foot one
// succeeded.
void ApplyFreeCameraSettings(const core::FrameContext&) {
  FreeCameraState& s = Camera().freeCamera;
  ReadSwitches();
  if (s.on && !s.installed && !s.unavailable) InstallFreeCamera();
  // Never without the on-foot camera: the orbit shares its gate and checks.
  if (s.vehicleOn && s.installed && !s.vehicleInstalled && !s.vehicleUnavailable) InstallVehicleFreeCamera();
  // Runs before the installed check, so the idle diagnostic still samples with the free camera off
  // or unavailable.
  if (profiles::Verified().IsRetailExecutable) TrackFreeCameraIdle();
  if (!s.installed) return;
  ++s.frameCounter;
  if (s.frameCounter % kRecheckEveryFrames == 0) {
    VerifyFreeCameraHooks();
    VerifyVehicleFreeCameraHook();
  }
}

// Compares each site's current call target with the entry stored at install, then the context
// calls and signatures. The first mismatch disengages permanently. The operand check that follows
// only updates operandsAgree.
void VerifyFreeCameraHooks() {
  FreeCameraState& s = Camera().freeCamera;
  if (!s.installed || s.disengaged) return;
  std::string message;
  for (int i = 0; i < kFreeCameraHookCount; ++i) {
    const FreeCameraHookSite& h = kFreeCameraHookSites[i];
    const uint32_t t = static_cast<uint32_t>(game::ResolveCallTarget(h.site));
    if (t == s.hookTargets[i]) continue;
    message = std::string(h.description) + " at " + core::FormatHex(h.site) +
              " was rewritten after install (now calls " + core::FormatHex(t) + ")";
    break;
  }
  if (message.empty()) VerifyFreeCameraSites(message);
  if (!message.empty()) {
    DisengageFreeCamera(message);
    return;
  }
  CheckFreeCameraOperands();
  const uint64_t now = platform::TickCount64();
  LogAllVerifiedOnce(now);
  LogStatsWhenDue(now);
}

// Before install operandsAgree was never set, so the operands are probed here directly. Any failed
// condition closes the current window through LogFreeCameraIdleCheck.
void TrackFreeCameraIdle() {
  const uint64_t now = platform::TickCount64();
  const FreeCameraState& s = Camera().freeCamera;
  bool agree = s.operandsAgree;
  if (!s.installed) {
    std::string message;
    uint32_t cameraShift = 0, playersShift = 0;
    agree = ProbeVcmpOperandShift(message, cameraShift, playersShift);
  }
  CPed* ped = agree && Camera().localPlayer ? Camera().localPlayer() : nullptr;
  float orientation = 0;
  if (!IsStandingUnderMouseCamera(ped) || !ReadCameraOrientation(orientation)) {
    LogFreeCameraIdleCheck(now);
    return;
  }
  // IsStandingUnderMouseCamera found the ped readable up to m_bInVehicle,
  // past the heading fields.
  const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
  const float heading = reinterpret_cast<const CPed*>(at)->rotationCur;
  const game::RwV3d p = game::ReadGame<game::RwV3d>(at + offsetof(CEntity, placement) + offsetof(game::RwMatrix, pos));

  FreeCameraIdleWindow& w = Camera().idle;
  if (w.active) {
    const float dx = p.x - w.lastPosition[0], dy = p.y - w.lastPosition[1], dz = p.z - w.lastPosition[2];
    // The movement limit applies to each frame's step, not to the whole window. Turns add up as
    // absolute wrapped steps: orientation going from 3.1 to -3.1 adds about 0.083 rad, not 6.2.
    if (w.ped == at && dx * dx + dy * dy + dz * dz <= kIdleMoveLimitSquared) {
      const double pedStep = std::fabs(WrapAngleOrZero(heading - w.lastPedHeading));
      w.pedTurn += pedStep;
      if (pedStep > w.largestPedTurn) w.largestPedTurn = pedStep;
      w.cameraTurn += std::fabs(WrapAngleOrZero(orientation - w.lastCameraOrientation));
      w.lastPedHeading = heading;
      w.lastCameraOrientation = orientation;
      w.lastPosition[0] = p.x;
      w.lastPosition[1] = p.y;
      w.lastPosition[2] = p.z;
      // A window reaching 10 s is reported and closed; the next qualifying frame opens a fresh
      // one.
      if (now - w.windowStart >= kIdleWindowMs) LogFreeCameraIdleCheck(now);
      return;
    }
    // Another ped, or the same one carried away (a teleport, a respawn).
    ++w.restarts;
  }
  // Opens a window that starts from this frame's heading, orientation and position.
  w.active = true;
  w.windowStart = now;
  w.cameraTurn = w.pedTurn = w.largestPedTurn = 0;
  w.ped = at;
  w.lastPedHeading = heading;
  w.lastCameraOrientation = orientation;
  w.lastPosition[0] = p.x;
  w.lastPosition[1] = p.y;
  w.lastPosition[2] = p.z;
}

// Always closes the window; it reports only when every condition holds. Example: a 12 s window
// with cameraTurn 0.5 rad (28.6 deg) and pedTurn 0.1 rad (5.7 deg) logs TURNED.
void LogFreeCameraIdleCheck(uint64_t now) {
  FreeCameraIdleWindow& w = Camera().idle;
  const double cameraDegrees = w.cameraTurn * kDegreesPerRadian;
  if (w.active && now - w.windowStart >= kIdleShortestMs && cameraDegrees >= kIdleCameraTurnDegrees &&
      w.reports < kIdleReportCap && now >= w.nextReportTime) {
    const double pedDegrees = w.pedTurn * kDegreesPerRadian;
    core::LogLine(
        "Free camera idle check: %.1f s idle, camera turned %.0f deg, Tommy turned %.0f deg (largest one-frame turn "
        "%.0f deg) -> %s (free camera %s)",
        static_cast<double>(now - w.windowStart) / 1000.0, cameraDegrees, pedDegrees,
        w.largestPedTurn * kDegreesPerRadian, pedDegrees >= kIdlePedTurnDegrees ? "TURNED" : "steady", StateWord());
    ++w.reports;
    w.nextReportTime = now + kIdleReportGapMs;
  }
  w.active = false;
}

}  // namespace camera
