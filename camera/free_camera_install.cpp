/*
 * Installs the on-foot free camera's call-site patches and checks them again later.
 * InstallFreeCamera first requires that each hook site still calls its stock callee and that each
 * context call and byte signature matches. It then writes all sites in one plan, stores the
 * written targets for the re-checks and takes the first operand verdict. A context call may
 * instead point into vcmp-game.dll, but only at a listed redirect whose stub bytes match and whose
 * operands lie inside that module. ProbeVcmpOperandShift accepts camera and Players operands that
 * are all stock, or all shifted by the amount the module's load base predicts.
 */
#include "camera/free_camera_install.h"

#include <cstring>

#include "camera/free_camera_hooks.h"
#include "camera/free_camera_tables.h"
#include "camera/game_memory.h"
#include "camera/state.h"
#include "core/log.h"
#include "core/text_format.h"
#include "game/binding.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/loaded_module.h"
#include "profiles/verified_build.h"

namespace camera {

namespace {

using core::FormatHex;

// Turns a table address into the address in the loaded image.
uint32_t Rebased(uint32_t address) { return static_cast<uint32_t>(game::RebaseGameAddress(address)); }

// The E8 target at a 1.0 EN site, 0 when unreadable or not a call.
uint32_t CallTargetAt(uint32_t site) { return static_cast<uint32_t>(game::ResolveCallTarget(site)); }

// VC:MP's FindPlayerPed at t, with both operands inside the module at b.
bool IsVerifiedVcmpStub(uint32_t t, uint32_t b) {
  // Every stub byte must match except the two 4-byte operand windows. Those must equal the module
  // base plus the known offsets, so a stub reading elsewhere is refused.
  if (!Readable(t, kVcmpFindPlayerPedStubLength)) return false;
  const auto* code = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(t));
  for (uint32_t i = 0; i < kVcmpFindPlayerPedStubLength; ++i) {
    const bool operand = (i >= kVcmpStubFirstOperand && i < kVcmpStubFirstOperand + 4) ||
                         (i >= kVcmpStubSecondOperand && i < kVcmpStubSecondOperand + 4);
    if (!operand && code[i] != kVcmpFindPlayerPedStub[i]) return false;
  }
  return game::ReadGame<uint32_t>(t + kVcmpStubFirstOperand) == b + kVcmpFocusIndexOffset &&
         game::ReadGame<uint32_t>(t + kVcmpStubSecondOperand) == b + kVcmpPlayersOffset;
}

// A base of 0 means the module is not loaded, so no redirect is accepted. The first row matching
// both site and target decides.
bool IsAcceptedRedirect(uint32_t site, uint32_t t, uint32_t b) {
  if (b == 0) return false;
  for (const VcmpFindPlayerPedRedirect& r : kVcmpFindPlayerPedRedirects)
    if (r.site == site && t == b + r.moduleOffset) return IsVerifiedVcmpStub(t, b);
  return false;
}

std::string ShiftText(uint32_t shift) { return shift == 0 ? "stock" : "shifted by VC:MP (+" + FormatHex(shift) + ")"; }

}  // namespace

// Returns 0 when the module is not loaded; callers treat 0 as absent.
uint32_t VcmpModuleBase() { return static_cast<uint32_t>(platform::FindLoadedModule(L"vcmp-game.dll")); }

// The message is cleared first, so an empty message means success. Calls are checked before
// signatures, and the first failure wins.
bool VerifyFreeCameraSites(std::string& message) {
  message.clear();
  const uint32_t b = VcmpModuleBase();
  for (const profiles::ProfileCallSite& c : kFreeCameraContextCalls) {
    const uint32_t t = CallTargetAt(c.site);
    if (t == Rebased(c.target) || IsAcceptedRedirect(c.site, t, b)) continue;
    message = std::string(c.name) + " at " + FormatHex(c.site) + " no longer calls " + FormatHex(c.target) + " (now " +
              FormatHex(t) + ", not a verified vcmp-game.dll redirect)";
    return false;
  }
  for (const profiles::ProfileSignature& s : kFreeCameraSignatures) {
    const uintptr_t at = game::RebaseGameAddress(s.address);
    if (Readable(at, s.length) && std::memcmp(reinterpret_cast<const void*>(at), s.bytes, s.length) == 0) continue;
    message = std::string("bytes differ: ") + s.name + " at " + FormatHex(s.address);
    return false;
  }
  return true;
}

// Each operand's shift is its value minus the stock value. All rows of a kind must share one
// shift, and a nonzero shift also needs the module loaded and the expected amount: base minus
// preferred base plus the known shift. Unsigned wrap-around covers a base below the preferred one.
// Index 0 holds camera, 1 Players. Failure leaves both shifts 0.
bool ProbeVcmpOperandShift(std::string& message, uint32_t& cameraShift, uint32_t& playersShift) {
  message.clear();
  cameraShift = playersShift = 0;
  const uint32_t b = VcmpModuleBase();
  const uint32_t baseTerm = b != 0 ? b - kVcmpPreferredBase : 0;
  const uint32_t expected[2] = {baseTerm + kVcmpCameraShiftAtPreferredBase,
                                baseTerm + kVcmpPlayersShiftAtPreferredBase};
  uint32_t common[2] = {};
  bool seen[2] = {};
  for (const FreeCameraOperand& row : kFreeCameraOperands) {
    const size_t kind = static_cast<size_t>(row.kind);
    const uintptr_t at = game::RebaseGameAddress(row.address);
    if (!Readable(at, 4)) {
      message = std::string(row.description) + " at " + FormatHex(row.address) + " cannot be read";
      return false;
    }
    const uint32_t value = game::ReadGame<uint32_t>(at);
    const uint32_t shift = value - row.stockValue;
    if (!seen[kind]) {
      seen[kind] = true;
      common[kind] = shift;
    }
    // A mix of stock and shifted rows within one kind fails on the first condition.
    if (shift != common[kind] || (shift != 0 && (b == 0 || shift != expected[kind]))) {
      message = std::string(row.description) + " at " + FormatHex(row.address) + " holds " + FormatHex(value) +
                " (stock " + FormatHex(row.stockValue) + ", expected stock or +" + FormatHex(expected[kind]) +
                " like the other " + (row.kind == FreeCameraOperandKind::Camera ? "camera" : "Players") + " operands)";
      return false;
    }
  }
  cameraShift = common[0];
  playersShift = common[1];
  return true;
}

// Logs only when the verdict flips, on the first call, or when an agreed shift changes. The state
// is always updated, and the shifts are zeroed on disagreement.
void CheckFreeCameraOperands() {
  FreeCameraState& s = Camera().freeCamera;
  std::string message;
  uint32_t cameraShift = 0, playersShift = 0;
  const bool agree = ProbeVcmpOperandShift(message, cameraShift, playersShift);
  const bool shiftChanged = agree && (cameraShift != s.cameraShift || playersShift != s.playersShift);
  if (agree != s.operandsAgree || !s.operandVerdictLogged || shiftChanged) {
    if (!agree)
      core::WriteLogLine("Free camera: paused (vanilla control) until the shifted operands agree: " + message);
    else
      core::WriteLogLine("Free camera: TheCamera operands " + ShiftText(cameraShift) + ", CWorld::Players operands " +
                         ShiftText(playersShift));
    s.operandVerdictLogged = true;
  }
  s.operandsAgree = agree;
  s.cameraShift = cameraShift;
  s.playersShift = playersShift;
}

// Only sets the flag: the patched sites stay written, and the hooks then answer as stock because
// engagement reads Off.
void DisengageFreeCamera(const std::string& message) {
  Camera().freeCamera.disengaged = true;
  core::WriteLogLine("Free camera: disengaged (vanilla camera control from now on): " + message);
}

// Every failure sets unavailable, so the per-frame call never retries the install.
void InstallFreeCamera() {
  FreeCameraState& s = Camera().freeCamera;
  if (s.installed || s.unavailable) return;
  if (!profiles::Verified().IsRetailExecutable) {
    s.unavailable = true;
    core::WriteLogLine(
        "Free camera: not installed - 1.0 EN only for now; this executable keeps the vanilla mouse camera");
    return;
  }
  std::string message;
  // Every site must still call its stock callee before anything is written.
  for (const FreeCameraHookSite& h : kFreeCameraHookSites) {
    const uint32_t t = CallTargetAt(h.site);
    if (t == Rebased(h.stockCallee)) continue;
    message = std::string(h.description) + " at " + FormatHex(h.site) + " does not call " + FormatHex(h.stockCallee) +
              " (calls " + FormatHex(t) + ")";
    break;
  }
  if (message.empty()) VerifyFreeCameraSites(message);
  if (!message.empty()) {
    s.unavailable = true;
    core::WriteLogLine("Free camera: not installed, nothing written: " + message);
    return;
  }

  // Targets are copied to hookTargets only after the plan applies, so the re-checks compare
  // against what was actually written.
  game::GameAddr targets[kFreeCameraHookCount] = {};
  game::PatchPlan plan;
  for (int i = 0; i < kFreeCameraHookCount; ++i) {
    targets[i] = FreeCameraHookEntry(kFreeCameraHookSites[i].kind);
    plan.AddCall(game::RebaseGameAddress(kFreeCameraHookSites[i].site), targets[i]);
  }
  // The plan makes every site writable before it writes one and puts back
  // the protections already changed when one of them refuses.
  if (!plan.Apply()) {
    s.unavailable = true;
    core::WriteLogLine("Free camera: not installed, cannot make the call sites writable");
    return;
  }
  for (int i = 0; i < kFreeCameraHookCount; ++i) s.hookTargets[i] = targets[i];
  s.installed = true;
  s.installTime = platform::TickCount64();

  // Counts the context calls currently redirected; the count only feeds the log line.
  int redirected = 0;
  for (const profiles::ProfileCallSite& c : kFreeCameraContextCalls)
    redirected += CallTargetAt(c.site) != Rebased(c.target) ? 1 : 0;
  core::LogLine(
      "Free camera: installed on 1.0 EN, %d call sites, %d calls (%d re-targeted by vcmp-game.dll to its verified "
      "FindPlayerPed +0xCAB50), %d byte signatures and %d shifted operands verified; vcmp-game.dll %s; mouse orbits "
      "the camera, Tommy turns only toward his walking direction, aiming/firing stays vanilla",
      kFreeCameraHookCount, static_cast<int>(std::size(kFreeCameraContextCalls)), redirected,
      static_cast<int>(std::size(kFreeCameraSignatures)), static_cast<int>(std::size(kFreeCameraOperands)),
      VcmpModuleBase() != 0 ? "loaded" : "not loaded");
  // Takes the first operand verdict now, so engagement need not wait for the first re-check.
  CheckFreeCameraOperands();
}

}  // namespace camera
