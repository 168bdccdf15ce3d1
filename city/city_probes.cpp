/*
 * Runs one-time checks on game code that the city traffic relies on, and keeps each answer in
 * CityState::probes. Each probe resolves a symbol to an address. Before it compares any bytes or
 * reads an operand, it confirms that the memory there is readable. Decide stores the verdict and
 * logs it once, so later calls return the stored answer without touching game memory. Probes
 * guarded by DispatchProbesMayDecide answer false but stay undecided until the retail build is
 * verified and the city dispatch is installed. That lets a later call still decide them.
 */
#include "city/city_probes.h"

#include <array>
#include <cstring>
#include <span>

#include "city/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/game_addr.h"
#include "profiles/verified_build.h"

namespace city {

namespace {

constexpr std::array<uint8_t, 6> kHealthLoad = {0xD9, 0x85, 0x04, 0x02, 0x00, 0x00};  // fld [ebp+0x204]
constexpr std::array<uint8_t, 6> kFireLoad = {0x8B, 0x8D, 0xE8, 0x01, 0x00, 0x00};    // mov ecx,[ebp+0x1E8]
constexpr std::array<uint8_t, 13> kCarFixPrologue = {0x53, 0x55, 0x89, 0xCB, 0x83, 0xEC, 0x48,
                                                     0x8D, 0x8B, 0xA0, 0x02, 0x00, 0x00};
constexpr std::array<uint8_t, 12> kCurveSpeedScalePrologue = {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24,
                                                              0x0C, 0xD9, 0x44, 0x24, 0x18, 0xD9};
constexpr std::array<uint8_t, 12> kCurvePointPrologue = {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC,
                                                         0x20, 0x8B, 0x5C, 0x24, 0x40, 0xD9};
constexpr uint8_t kJumpOpcode = 0xE9;
constexpr uint32_t kNearPedListA = 0x56C;  // 1388
constexpr uint32_t kNearPedListB = 0x260;  // 608
constexpr uint32_t kNearPedCount = 0x594;  // 1428

const void* CodeAt(game::Sym s) { return reinterpret_cast<const void*>(game::Resolve(s)); }

// The bytes at the symbol's address when the region holds them readable.
bool CodeMatches(game::Sym s, std::span<const uint8_t> expected) {
  // A symbol that does not resolve, or a region that cannot be read, gives false before memcmp
  // runs, so no unreadable byte is ever compared.
  const void* at = CodeAt(s);
  return at && game::IsReadableMemory(at, expected.size()) && std::memcmp(at, expected.data(), expected.size()) == 0;
}

// The probes that wait for the city's vehicle control.
bool DispatchProbesMayDecide() { return profiles::Verified().IsRetailExecutable && City().CityDispatchInstalled; }

// Stores the verdict and logs the subject with the matching text. Since every caller returns early
// on a decided verdict, each probe logs at most once per run.
bool Decide(ProbeVerdict& verdict, bool yes, const char* subject, const char* yesText, const char* noText) {
  verdict = yes ? kProbeYes : kProbeNo;
  core::LogLine("%s%s", subject, yes ? yesText : noText);
  return yes;
}

// Gives 0 when the address is missing or unreadable. Zero matches none of the accepted list or
// count values, so the near-ped layout is then judged not ready.
uint32_t OperandAt(game::Sym s) {
  const void* at = CodeAt(s);
  if (!at || !game::IsReadableMemory(at, 4)) return 0;
  return game::ReadGame<uint32_t>(reinterpret_cast<uintptr_t>(at));
}

}  // namespace

bool ProbeBlowUpCarPatch() {
  ProbeVerdict& verdict = City().probes.blowUpCarPatch;
  if (verdict != kProbeUndecided) return verdict == kProbeYes;
  // Returns without deciding, so the same probe is tried again on the next call.
  if (!DispatchProbesMayDecide()) return false;
  const void* at = CodeAt(game::Sym::BlowUpCarSite);
  // An unreadable byte leaves the question open for the next call.
  if (!at || !game::IsReadableMemory(at, 1)) return false;
  // Only the first byte at the site is compared with the jump opcode; the bytes after it are not
  // checked.
  return Decide(verdict, *static_cast<const uint8_t*>(at) == kJumpOpcode, "City burn-out BlowUpCar ",
                "replaced by VC:MP (local cars exploded by Quorlatine)", "stock");
}

bool ProbeVehicleHealthLayout() {
  ProbeVerdict& verdict = City().probes.vehicleHealthLayout;
  if (verdict != kProbeUndecided) return verdict == kProbeYes;
  if (!DispatchProbesMayDecide()) return false;
  const bool yes =
      CodeMatches(game::Sym::VehicleHealthLoad, kHealthLoad) && CodeMatches(game::Sym::VehicleFireLoad, kFireLoad);
  return Decide(verdict, yes, "City vehicle health/fire layout ", "stock (0x204/0x1E8)",
                "changed; health checks disabled");
}

bool ProbeCarFix() {
  ProbeVerdict& verdict = City().probes.carFix;
  if (verdict != kProbeUndecided) return verdict == kProbeYes;
  // Unlike the dispatch-guarded probes, this one decides on its first call, even on a build that
  // is not retail. A no from that call then holds for the whole run.
  const bool yes = profiles::Verified().IsRetailExecutable && CodeMatches(game::Sym::AutomobileFix, kCarFixPrologue);
  return Decide(verdict, yes, "City car repair (CAutomobile::Fix 0x588530) ", "verified", "unavailable");
}

NearPedLayout ProbeNearPedLayout() {
  CityProbes& probes = City().probes;
  // Both an earlier decision and a not-yet-allowed check return the stored layout. Before any
  // decision that is the layout's default value.
  if (probes.nearPedLayout != kProbeUndecided || !DispatchProbesMayDecide()) return probes.nearPed;
  const uint32_t list[3] = {OperandAt(game::Sym::NearPedListOperand1), OperandAt(game::Sym::NearPedListOperand2),
                            OperandAt(game::Sym::NearPedListOperand3)};
  const uint32_t count[2] = {OperandAt(game::Sym::NearPedCountOperand1), OperandAt(game::Sym::NearPedCountOperand2)};
  // All three list operands must agree and be one of the two accepted offsets, and both count
  // operands must equal kNearPedCount. For example, lists 0x56C/0x56C/0x260 fail on the first
  // comparison.
  const bool ready = list[0] == list[1] && list[1] == list[2] &&
                     (list[0] == kNearPedListA || list[0] == kNearPedListB) && count[0] == kNearPedCount &&
                     count[1] == count[0];
  // Kept even when not ready, with ready false, so the log and callers can see what was read. The
  // verdict is set either way, so the game code is never read again.
  probes.nearPed = {list[0], count[0], ready};
  probes.nearPedLayout = ready ? kProbeYes : kProbeNo;
  core::LogLine("City near-ped layout list=%u/%u/%u count=%u/%u%s", list[0], list[1], list[2], count[0], count[1],
                ready ? " ready" : " unknown; sanitiser disabled");
  return probes.nearPed;
}

bool ProbeRailSpawnFunctions() {
  ProbeVerdict& verdict = City().probes.railSpawn;
  if (verdict != kProbeUndecided) return verdict == kProbeYes;
  // Decided as no without a log line, which is the silent case the header describes.
  if (!profiles::Verified().IsRetailExecutable) {
    verdict = kProbeNo;
    return false;
  }
  const void* thousand = CodeAt(game::Sym::CurveThousand);
  const bool yes = CodeMatches(game::Sym::CurveSpeedScale, kCurveSpeedScalePrologue) &&
                   CodeMatches(game::Sym::CurvePoint, kCurvePointPrologue) && thousand &&
                   game::IsReadableMemory(thousand, 4) &&
                   game::ReadGame<float>(reinterpret_cast<uintptr_t>(thousand)) == 1000.0f;
  return Decide(verdict, yes, "City rail spawn functions ", "verified (0x429850, 0x429540)",
                "not verified; physics placement used");
}

}  // namespace city
