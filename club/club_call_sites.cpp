// Writing the club's and the taxi's hooks into the game's calls, one site at
// a time. A site stands alone: the multiplayer client moves single calls
// now and then, and each site holds either the game's own call or a hook
// that forwards to it, so one site left alone must not switch the others off.
#include <cstring>
#include <span>

#include "club/club_call_sites.h"
#include "club/club_security.h"
#include "club/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/code.h"
#include "game/patch.h"
#include "game/version.h"

namespace club {

namespace {

// Points the call at site to the hook; false when the page could not be made
// writable (nothing is written then).
bool PointCallAt(uint32_t site, game::GameAddr hook) {
  const uintptr_t at = game::RebaseGameAddress(site);
  const uint32_t displacement = game::CallDisplacement(static_cast<uint32_t>(at), hook);
  return game::ApplyBytesNow(at + 1, &displacement, sizeof(displacement));
}

// The sites of the table that call their expected function, each pointed at
// the hook; how many were written.
uint32_t HookTable(const ClubCallTable& table, game::GameAddr hook) {
  const uint32_t target = game::En10(table.target);
  uint32_t written = 0;
  for (uint32_t site : table.sites)
    if (game::SiteCallsTarget(site, target) && PointCallAt(site, hook)) ++written;
  return written;
}

const ClubCallTable& TableOf(game::Sym target) {
  for (const ClubCallTable& table : kClubCallTables)
    if (table.target == target) return table;
  return kClubCallTables[0];  // every target above has its table
}

// A site checked by its exact bytes from start; whether it calls the hook
// afterwards, read again.
bool HookExactSite(uint32_t start, std::span<const uint8_t> expected, uint32_t site, game::GameAddr hook) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(game::RebaseGameAddress(start));
  if (hook != 0 && game::CompareCommittedBytes(bytes, expected)) PointCallAt(site, hook);
  const uintptr_t at = game::RebaseGameAddress(site);
  if (!game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), game::kCallLength)) return false;
  return hook != 0 && game::CallDestinationOf(static_cast<uint32_t>(at), reinterpret_cast<const uint8_t*>(at)) == hook;
}

}  // namespace

void SetTaxiCallSiteHooks(const TaxiCallSiteHooks& hooks) { Club().security.taxiHooks = hooks; }

void InstallLocalCallSiteHooks() {
  ClubSecurityState& security = Club().security;
  if (security.callSitesInstalled) return;
  security.callSitesInstalled = true;

  const TaxiCallSiteHooks& taxi = security.taxiHooks;
  if (taxi.exitPadPress) HookTable(TableOf(game::Sym::PadExitPress), taxi.exitPadPress);
  if (taxi.exitPadState) HookTable(TableOf(game::Sym::PadExitState), taxi.exitPadState);
  core::WriteLogLine(
      HookExactSite(kLeaveCarObjectiveSite, kLeaveCarObjectiveBytes, kLeaveCarObjectiveSite, taxi.leaveCarObjective)
          ? "Taxi exit gate: leave-car objective call 0x4BD8A8 hooked"
          : "Taxi exit gate: 0x4BD8A8 NOT hooked (unexpected bytes)");
  core::WriteLogLine(HookExactSite(kEnterAsDriverObjectiveStart, kEnterAsDriverObjectiveBytes,
                                   kEnterAsDriverObjectiveSite, taxi.enterAsDriverObjective)
                         ? "Taxi entry: enter-as-driver objective call 0x4BDC14 hooked"
                         : "Taxi entry: 0x4BDC14 NOT hooked (unexpected bytes)");

  HookTable(TableOf(game::Sym::PadGetWeapon), game::CodeAddress(&ClubWeaponLockHook));
  HookTable(TableOf(game::Sym::PadQueryB), game::CodeAddress(&ClubPadLockHookB));
  HookTable(TableOf(game::Sym::PadQueryA), game::CodeAddress(&ClubPadLockHookA));
  const uint32_t damage = HookTable(TableOf(game::Sym::PedInflictDamage), game::CodeAddress(&ClubDamageHook));
  core::LogLine("Local crowd weapon/impact damage callsites installed: %u", static_cast<unsigned>(damage));
  const uint32_t melee = HookTable(TableOf(game::Sym::WeaponFireMelee), game::CodeAddress(&SafeMeleeFireHook));
  core::LogLine("Local club safe melee fire callsites installed: %u", static_cast<unsigned>(melee));
  HookTable(TableOf(game::Sym::PadJumpJustDown), game::CodeAddress(&DanceFloorJumpHook));
}

}  // namespace club
