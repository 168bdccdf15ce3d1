// The club's security over the club's game world: the call-site installer,
// the damage hook and its table of victims and attackers, the forwarding of
// hits on the player, the panel's input lock, the melee reach of a
// responding actor, and the escort from its refusals to the door break.
#include "club/club_security.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "club/club_call_sites.h"
#include "club/club_walk.h"
#include "club/state.h"
#include "core/state.h"
#include "game/call.h"
#include "game/code.h"
#include "game/version.h"
#include "net/bridge_session.h"
#include "net/session_record.h"
#include "platform/files.h"
#include "platform/host/host_input.h"
#include "platform/host/host_platform.h"
#include "taxi/taxi_hooks.h"
#include "tests/support/club_floor_fixture.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::ActorRecord;
using club::Club;
using club::Vec3;

// Key code handed to SetKeyDown as the left button, held down while the panel lets go of the
// input.
constexpr int kLeftButton = 0x01;

// Exact whole-line matches, so a test can require a log line to appear once and only once.
size_t Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// rfind(prefix, 0) == 0 is a starts-with test; this counts lines that carry variable text after a
// fixed prefix.
size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Decodes the call instruction at the site from the synthetic game's bytes; comparing the result
// with a hook's address shows whether the installer rewrote that site.
uint32_t CallTarget(sim::SyntheticGame& game, uint32_t site) { return game::CallDestinationOf(site, game.At(site)); }

// Position copied out of the ped's placement.
Vec3 At(const CPed* p) { return {p->entity.placement.pos.x, p->entity.placement.pos.y, p->entity.placement.pos.z}; }

// The club's world on 1.0 EN with the game's calls laid out, the player at
// the club door side of the room and the help box captured.
struct SecurityWorld : ::testing::Test {
  clubworld::ClubWorld world{24};
  CPed* player = nullptr;
  // The clock starts far from zero, so expressions such as now − 600 stay positive and a
  // LastPlayerHitTime of 0 can never equal a real hit time.
  uint64_t now = 500000;

  // Order matters: the tick is set before anything reads the time, and the game's calls are laid
  // out before any test runs the installer over them.
  void SetUp() override {
    Club().LocalCrowd = 1;
    platform::host::SetTickMs(now);
    world.WriteClubCallSites();
    // Records are handed out by reference: the cast never moves in a test.
    Club().ClubActors.reserve(16);
    player = world.AddPlayer({486.0f, -74.0f, 9.95f});
    world.CaptureHelpTexts();
  }
  // Moves the fixture's clock and the host tick together, so expectations written as now + N match
  // what the club code read.
  void Advance(uint64_t ms) {
    now += ms;
    platform::host::SetTickMs(now);
  }
  // An actor of the cast with a live ped at the position.
  ActorRecord& Actor(int32_t model, Vec3 at, bool security = false) {
    CPed* ped = world.AddPed(static_cast<int16_t>(model));
    ped->entity.placement.pos = {at.x, at.y, at.z};
    ActorRecord r;
    r.model = model;
    r.home = at;
    r.ped = ped;
    // The record keeps both the ped pointer and the world's handle for it.
    r.handle = world.HandleOf(ped);
    r.security = security ? 1 : 0;
    // With 16 slots reserved, this push_back does not reallocate, so references returned by
    // earlier calls stay valid; a test with more than 16 actors would break them.
    Club().ClubActors.push_back(r);
    return Club().ClubActors.back();
  }
  // Calls the game's damage routine through one of its rewritten calls.
  bool Damage(CPed* victim, const void* attacker, float damage) {
    // Uses the current target of the first damage site, so once the installer has run this enters
    // the club's hook exactly as a game caller would; 3, 4 and 2 are fixed words whose
    // pass-through the next tests check.
    const uint32_t hook = CallTarget(world.game(), club::kDamageSites[0]);
    return game::CallGameThis<bool(CPed*, CEntity*, uint32_t, float, uint32_t, uint32_t)>(
        hook, victim, static_cast<CEntity*>(const_cast<void*>(attacker)), 3u, damage, 4u, 2u);
  }
  // The forwarder writes this file as "<tick> <amount>\n"; it reads empty when nothing was
  // forwarded.
  std::string ImpactFile() const { return testing_support::ReadText(world.folder() + "QuorlatineClubImpact.txt"); }
};

// ---- the installer

TEST_F(SecurityWorld, InstallerRewritesEachMatchingSiteOnceAndLeavesTheRestAlone) {
  // Registered before the install, so the taxi exit and objective sites are rewritten in the same
  // pass and can be checked below.
  taxi::RegisterTaxiHooks();
  sim::SyntheticGame& game = world.game();
  // One damage call that reaches another function, one melee site that is no
  // call at all, and one jump site on a page that cannot be made writable.
  game.WriteCall(club::kDamageSites[3], 0x525B30);
  // Five x86 no-op bytes: the site no longer holds a call, so there is no call for the installer
  // to match.
  game.Write(club::kMeleeFireSites[1], {0x90, 0x90, 0x90, 0x90, 0x90});
  game.FailProtection(club::kJumpSites[3]);
  // Snapshots of the two altered sites; comparing them after the install proves the installer left
  // those bytes alone.
  std::vector<uint8_t> wrongCall(game.At(club::kDamageSites[3]), game.At(club::kDamageSites[3]) + 5);
  std::vector<uint8_t> noCall(game.At(club::kMeleeFireSites[1]), game.At(club::kMeleeFireSites[1]) + 5);

  club::InstallLocalCallSiteHooks();

  // Counts the sites in a list whose call now reaches the given hook; each altered site is missing
  // from its tally.
  const auto hookedTo = [&](std::span<const uint32_t> sites, game::GameAddr hook) {
    size_t n = 0;
    for (uint32_t site : sites) n += CallTarget(game, site) == hook ? 1 : 0;
    return n;
  };
  EXPECT_EQ(hookedTo(club::kDamageSites, game::CodeAddress(&club::ClubDamageHook)), 16u);
  EXPECT_EQ(hookedTo(club::kMeleeFireSites, game::CodeAddress(&club::SafeMeleeFireHook)), 3u);
  EXPECT_EQ(hookedTo(club::kJumpSites, game::CodeAddress(&club::DanceFloorJumpHook)), 3u);
  // The jump site on the page that cannot be made writable still calls the game's own routine.
  EXPECT_EQ(CallTarget(game, club::kJumpSites[3]), game::En10(game::Sym::PadJumpJustDown));
  EXPECT_EQ(hookedTo(club::kPadQueryASites, game::CodeAddress(&club::ClubPadLockHookA)), 9u);
  EXPECT_EQ(hookedTo(club::kPadQueryBSites, game::CodeAddress(&club::ClubPadLockHookB)), 7u);
  EXPECT_EQ(hookedTo(club::kGetWeaponSites, game::CodeAddress(&club::ClubWeaponLockHook)), 7u);
  EXPECT_EQ(hookedTo(club::kExitPadPressSites, game::CodeAddress(&taxi::ExitPadPressHook)), 3u);
  EXPECT_EQ(hookedTo(club::kExitPadStateSites, game::CodeAddress(&taxi::ExitPadStateHook)), 3u);
  EXPECT_EQ(CallTarget(game, club::kLeaveCarObjectiveSite), game::CodeAddress(&taxi::LeaveCarObjectiveHook));
  EXPECT_EQ(CallTarget(game, club::kEnterAsDriverObjectiveSite), game::CodeAddress(&taxi::EnterAsDriverObjectiveHook));
  EXPECT_TRUE(std::equal(wrongCall.begin(), wrongCall.end(), game.At(club::kDamageSites[3])));
  EXPECT_TRUE(std::equal(noCall.begin(), noCall.end(), game.At(club::kMeleeFireSites[1])));

  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(Count(log, "Local crowd weapon/impact damage callsites installed: 16"), 1u);
  EXPECT_EQ(Count(log, "Local club safe melee fire callsites installed: 3"), 1u);
  EXPECT_EQ(Count(log, "Taxi exit gate: leave-car objective call 0x4BD8A8 hooked"), 1u);
  EXPECT_EQ(Count(log, "Taxi entry: enter-as-driver objective call 0x4BDC14 hooked"), 1u);

  // A second call looks at nothing: a site laid out afresh stays the game's.
  game.WriteCall(club::kDamageSites[0], game::En10(game::Sym::PedInflictDamage));
  club::InstallLocalCallSiteHooks();
  EXPECT_EQ(CallTarget(game, club::kDamageSites[0]), game::En10(game::Sym::PedInflictDamage));
  EXPECT_EQ(CountPrefix(world.Log(), "Local crowd weapon/impact damage callsites installed: "), 1u);
}

TEST_F(SecurityWorld, TaxiObjectiveCallsWithOtherBytesStayAndSaySo) {
  taxi::RegisterTaxiHooks();
  // One byte after the call and the operand of the push at the objective start are changed; either
  // one is enough to stop that site's install.
  world.game().Write(club::kLeaveCarObjectiveSite + 4, {0x01});
  world.game().Write(club::kEnterAsDriverObjectiveStart + 1, {0x13});  // push 19
  club::InstallLocalCallSiteHooks();
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(Count(log, "Taxi exit gate: 0x4BD8A8 NOT hooked (unexpected bytes)"), 1u);
  EXPECT_EQ(Count(log, "Taxi entry: 0x4BDC14 NOT hooked (unexpected bytes)"), 1u);
  // 0xE8 is the x86 near call opcode: the call is still there, untouched, and still reaches the
  // game's objective routine.
  EXPECT_EQ(*world.game().At(club::kEnterAsDriverObjectiveSite), 0xE8);
  EXPECT_EQ(CallTarget(world.game(), club::kEnterAsDriverObjectiveSite), game::En10(game::Sym::PedSetObjectiveTarget));
}

// ---- damage

TEST_F(SecurityWorld, DamageOfTheGamesOwnPedsPassesThroughWhole) {
  // Neither ped is in the cast and the attacker is not the player, so the hook hands each call on
  // to the game.
  club::InstallLocalCallSiteHooks();
  CPed* stranger = world.AddPed(30);
  CPed* other = world.AddPed(31);
  world.damageAnswer = true;
  // The game's answer comes back unchanged: true here, false on the next call.
  EXPECT_TRUE(Damage(stranger, other, 12.5f));
  world.damageAnswer = false;
  EXPECT_FALSE(Damage(player, other, 7.0f));  // a stranger hitting the player: the game's business
  ASSERT_EQ(world.GameCalls().size(), 2u);
  const sim::ClubGame::GameCall& call = world.GameCalls()[0];
  EXPECT_EQ(call.name, "damage");
  EXPECT_EQ(call.object, stranger);
  // The recorded call shows the order of the words: the attacker, 3, the damage as a float, then 4
  // and 2, just as Damage passed them.
  EXPECT_EQ(call.args[0], game::AddrOf(other));
  EXPECT_EQ(call.args[1], 3u);
  EXPECT_EQ(call.damage, 12.5f);
  EXPECT_EQ(call.args[2], 4u);
  EXPECT_EQ(call.args[3], 2u);
}

// Damage by a stranger to a club actor is applied by the club itself: health drops and the call
// returns true, and bad or pointless hits return false and leave health alone.
TEST_F(SecurityWorld, DamageTable) {
  club::InstallLocalCallSiteHooks();
  ActorRecord& guest = Actor(40, {484.0f, -72.0f, 9.95f});
  ActorRecord& guard = Actor(41, {480.0f, -70.0f, 9.95f}, true);
  CPed* guestPed = guest.ped;
  CPed* guardPed = guard.ped;
  struct Case {
    const char* what;
    float health;
    float damage;
    bool result;
    float after;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked: 20000 on 15000 health leaves 5000, so one hit removes at most 10000.
  const Case cases[] = {
      {"a hit", 100.0f, 30.0f, true, 70.0f},      {"20000 removes 10000", 15000.0f, 20000.0f, true, 5000.0f},
      {"not finite", 100.0f, nan, false, 100.0f}, {"zero", 100.0f, 0.0f, false, 100.0f},
      {"negative", 100.0f, -5.0f, false, 100.0f}, {"already down", 0.0f, 5.0f, false, 0.0f},
  };
  CPed* stranger = world.AddPed(30);
  for (const Case& c : cases) {
    world.SetHealth(guestPed, c.health);
    EXPECT_EQ(Damage(guestPed, stranger, c.damage), c.result) << c.what;
    EXPECT_EQ(world.Health(guestPed), c.after) << c.what;
  }
  // Nothing of it reached the game, and a stranger's hits rouse nobody.
  EXPECT_TRUE(world.GameCalls().empty());
  // Time never advances in the loop, so every accepted hit sets the reaction deadline to now +
  // 600.
  EXPECT_EQ(guest.hitReactionUntil, now + 600);
  EXPECT_TRUE(world.AttackOrders().empty());
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);

  // A blow that empties the health knocks the guest down.
  world.SetHealth(guestPed, 10.0f);
  // 40 on 10 health stops at 0 rather than going negative, and a ped emptied this way is put into
  // the dying state.
  EXPECT_TRUE(Damage(guestPed, stranger, 40.0f));
  EXPECT_EQ(world.Health(guestPed), 0.0f);
  EXPECT_EQ(guestPed->pedState, kPedStateDie);

  // The ped layout unknown: no hit of any kind is applied.
  world.SetHealth(guardPed, 100.0f);
  world.SetOperands(900, 1316, 1316);
  EXPECT_FALSE(Damage(guardPed, player, 10.0f));
  // Even a stranger's hit, which would otherwise go to the game, is refused here and not passed
  // on.
  EXPECT_FALSE(Damage(stranger, player, 10.0f));
  EXPECT_TRUE(world.GameCalls().empty());
}

TEST_F(SecurityWorld, ThePlayersHitRousesTheVictimAndSecurityButNotTheDoor) {
  club::InstallLocalCallSiteHooks();
  ActorRecord& guest = Actor(40, {484.0f, -72.0f, 9.95f});
  ActorRecord& guard = Actor(41, {480.0f, -70.0f, 9.95f}, true);
  ActorRecord& door = Actor(42, {490.0f, -77.0f, 9.95f}, true);
  door.door = 1;
  ActorRecord& bystander = Actor(43, {478.0f, -69.0f, 9.95f});
  // The player hitting a guest records the hit time and rouses the victim and the ordinary
  // security guard; door staff and bystanders keep their spots.
  EXPECT_TRUE(Damage(guest.ped, player, 10.0f));
  EXPECT_EQ(Club().LastPlayerHitTime, now);
  EXPECT_EQ(guest.state, club::kActorVictimResponding);
  // The victim calms after 12 s and security after 45 s, both counted from the hit.
  EXPECT_EQ(guest.calmAt, now + 12000);
  EXPECT_EQ(guard.state, club::kActorSecurityResponding);
  EXPECT_EQ(guard.calmAt, now + 45000);
  EXPECT_TRUE(guard.busy);
  EXPECT_EQ(door.state, club::kActorAtSpot);
  EXPECT_EQ(bystander.state, club::kActorAtSpot);
  // One attack order for the victim and one for the guard, each aimed at the player.
  ASSERT_EQ(world.AttackOrders().size(), 2u);
  EXPECT_EQ(world.AttackOrders()[0].second, player);
  EXPECT_EQ(world.TargetCalls().size(), 2u);
  // The guard gets bit 0x02 of flags14E set and bit 0x01 of flags150 cleared.
  EXPECT_EQ(guard.ped->flags14E & 0x02, 0x02);
  EXPECT_EQ(guard.ped->flags150 & 0x01, 0x00);
  const std::vector<std::string> log = world.Log();
  EXPECT_EQ(Count(log, "Club NPC response: victim retaliates model=40"), 1u);
  EXPECT_EQ(Count(log, "Club NPC response: security intervenes model=41"), 1u);
}

TEST_F(SecurityWorld, TheDjTakesNoDamageYetSecurityAnswersThePlayer) {
  club::InstallLocalCallSiteHooks();
  ActorRecord& dj = Actor(50, {472.0f, -71.0f, 10.4f});
  dj.dj = 1;
  ActorRecord& guard = Actor(41, {480.0f, -70.0f, 9.95f}, true);
  // The DJ takes no damage and shows no reaction, yet the player's attempt still brings security.
  EXPECT_FALSE(Damage(dj.ped, player, 30.0f));
  EXPECT_EQ(world.Health(dj.ped), 100.0f);
  EXPECT_EQ(dj.hitReactionUntil, 0u);
  EXPECT_EQ(dj.state, club::kActorAtSpot);
  EXPECT_EQ(guard.state, club::kActorSecurityResponding);
}

TEST_F(SecurityWorld, APlayersCarCountsOnlyWhileThePlayerSitsInIt) {
  club::InstallLocalCallSiteHooks();
  ActorRecord& guest = Actor(40, {484.0f, -72.0f, 9.95f});
  auto* car = static_cast<CVehicle*>(world.game().Allocate(sizeof(CVehicle)));
  player->vehicle.set(car);
  // The car is still in the ped's vehicle field, but the player is not in it, so the car's hit is
  // not his.
  player->inVehicle = 0;  // got out; the game keeps the car in the field
  EXPECT_TRUE(Damage(guest.ped, car, 5.0f));
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);
  EXPECT_EQ(guest.state, club::kActorAtSpot);
  player->inVehicle = 1;
  // Once he sits in it, the same car's hit counts as the player's: the hit time is recorded and
  // the guest responds.
  EXPECT_TRUE(Damage(guest.ped, car, 5.0f));
  EXPECT_EQ(Club().LastPlayerHitTime, now);
  EXPECT_EQ(guest.state, club::kActorVictimResponding);
}

TEST_F(SecurityWorld, HitsOnThePlayerAreForwardedNotApplied) {
  club::InstallLocalCallSiteHooks();
  ActorRecord& guest = Actor(40, {484.0f, -72.0f, 9.95f});
  Club().control.danceRequested = 1;
  world.SetHealth(player, 100.0f);
  // A hit on the player is not applied; the hook returns false and the amount is forwarded
  // instead, 7.9 becoming 7.
  EXPECT_FALSE(Damage(player, guest.ped, 7.9f));
  EXPECT_EQ(world.Health(player), 100.0f);
  EXPECT_TRUE(world.GameCalls().empty());
  EXPECT_EQ(ImpactFile(), std::to_string(now) + " 7\n");
  // Being hit also cancels a requested dance and restarts the dance hold from now.
  EXPECT_EQ(Club().control.danceRequested, 0);
  EXPECT_EQ(Club().control.danceHoldStart, now);
  EXPECT_EQ(club::LastForwardedHitTime(), now);
  EXPECT_EQ(Count(world.Log(), "Local club hit forwarded to private server: model=40"), 1u);

  // The attacker was the player: locked by the panel, nothing at all happens.
  Club().control.guiFocus = 1;
  // With the panel holding the input, the player's own blow is refused outright: no damage, no hit
  // time.
  EXPECT_FALSE(Damage(guest.ped, player, 10.0f));
  EXPECT_EQ(world.Health(guest.ped), 100.0f);
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);
}

TEST(ClubHitGate, DamageAndSpacing) {
  struct Case {
    float damage;
    uint64_t sinceLast;
    bool escort;
    int32_t forwarded;  // 0: none
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Worked from the cases: the amount is cut to a whole number, raised to at least 1 and capped at
  // 12 (0.4 gives 1, 12.9 gives 12, 50 gives 12). A hit less than 650 ms after the last forwarded
  // one is dropped, as is any hit during an escort and any damage that is not a positive finite
  // number.
  const Case cases[] = {
      {0.4f, 5000, false, 1},
      {50.0f, 5000, false, 12},
      {6.0f, 5000, false, 6},
      {12.9f, 5000, false, 12},
      {6.0f, 600, false, 0},
      {6.0f, 649, false, 0},
      {6.0f, 650, false, 6},
      {6.0f, 700, false, 6},
      {6.0f, 5000, true, 0},
      {-1.0f, 5000, false, 0},
      {0.0f, 5000, false, 0},
      {inf, 5000, false, 0},
      {std::numeric_limits<float>::quiet_NaN(), 5000, false, 0},
  };
  for (const Case& c : cases) {
    const uint64_t now = 100000;
    const std::optional<int32_t> got = club::ClubHitToForward(c.damage, now, now - c.sinceLast, c.escort);
    EXPECT_EQ(got.value_or(0), c.forwarded) << c.damage << " after " << c.sinceLast;
  }
}

TEST_F(SecurityWorld, HitsSpacedAndSentThroughTheSessionWhenItRuns) {
  ActorRecord& guest = Actor(40, {484.0f, -72.0f, 9.95f});
  club::ForwardClubHit(guest, 3.0f);
  Advance(600);
  // Only 600 ms after the first, so it is dropped and the file keeps the first hit.
  club::ForwardClubHit(guest, 3.0f);
  EXPECT_EQ(ImpactFile(), std::to_string(now - 600) + " 3\n");
  Advance(100);
  // 700 ms after the first forwarded hit, yet only 100 ms after the dropped one: the spacing
  // counts from the last hit that was sent.
  club::ForwardClubHit(guest, 4.0f);
  EXPECT_EQ(ImpactFile(), std::to_string(now) + " 4\n");

  net::BridgeSession& session = net::GetBridgeSession();
  // With the bridge session up, the hit goes into the session channel as an unacknowledged message
  // and no file is written.
  session.enabled = true;
  session.state = net::kSessionUp;
  std::remove((world.folder() + "QuorlatineClubImpact.txt").c_str());
  Advance(1000);
  club::ForwardClubHit(guest, 9.0f);
  EXPECT_FALSE(platform::FileExists(platform::WideFromUtf8(world.folder() + "QuorlatineClubImpact.txt")));
  ASSERT_EQ(session.channel.unacked.size(), 1u);
  EXPECT_EQ(session.channel.unacked.begin()->second.tag, net::kTagClubImpact);
  // The message text is the file's line without its trailing newline.
  EXPECT_EQ(session.channel.unacked.begin()->second.text, std::to_string(now) + " 9");
  // Three lines: the dropped hit is not logged.
  EXPECT_EQ(CountPrefix(world.Log(), "Local club hit forwarded to private server: "), 3u);
}

// ---- the input lock and the pad hooks

TEST_F(SecurityWorld, TheLockOutlivesThePanelBy350MsAndAnyHeldButton) {
  club::ClubControlState& c = Club().control;
  EXPECT_FALSE(club::IsClubInputLocked());
  c.guiFocus = 1;
  EXPECT_TRUE(club::IsClubInputLocked());
  // The panel lets go (action 7 with 0) while the left button is down.
  c.guiFocus = 0;
  // Releasing the panel keeps the lock pending for 350 ms.
  c.guiReleaseAt = now + 350;
  c.guiReleasePending = 1;
  platform::host::SetKeyDown(kLeftButton, true);
  Advance(349);
  EXPECT_TRUE(club::IsClubInputLocked());
  Advance(60000);
  // While the button stays down, the lock outlasts the 350 ms by any amount.
  EXPECT_TRUE(club::IsClubInputLocked());
  platform::host::SetKeyDown(kLeftButton, false);
  EXPECT_FALSE(club::IsClubInputLocked());
  // Letting go of the button ends the lock and clears the pending release.
  EXPECT_EQ(c.guiReleasePending, 0);

  // Released with no button down: exactly 350 ms.
  c.guiReleaseAt = now + 350;
  c.guiReleasePending = 1;
  Advance(349);
  EXPECT_TRUE(club::IsClubInputLocked());
  // The lock holds at 349 ms and ends when the tick reaches the release time.
  Advance(1);
  EXPECT_FALSE(club::IsClubInputLocked());
}

TEST_F(SecurityWorld, PadHooksBlankOnlyPadZeroWhileLockedAndTheJumpOnlyOnTheFloor) {
  CPad other{};
  CPad* pad = &world.pad();
  // Every hook that lets a query through returns this same value, so a 0 can only come from the
  // hook blanking it.
  world.padAnswer = 0x1234;
  using Hook = uint32_t (*)(CPad*);
  const Hook locks[] = {&club::ClubPadLockHookA, &club::ClubPadLockHookB, &club::ClubWeaponLockHook};
  for (Hook hook : locks) {
    EXPECT_EQ(hook(pad), 0x1234u);
    Club().control.guiFocus = 1;
    EXPECT_EQ(hook(pad), 0u);
    // Another pad's query is never blanked; only the pad the world hands out as its own is.
    EXPECT_EQ(hook(&other), 0x1234u);
    Club().control.guiFocus = 0;
  }
  EXPECT_EQ(club::DanceFloorJumpHook(pad), 0x1234u);
  Club().PlayerOnDanceFloor = 1;
  EXPECT_EQ(club::DanceFloorJumpHook(pad), 0u);
  EXPECT_EQ(club::DanceFloorJumpHook(&other), 0x1234u);
  // In a vehicle, the jump query goes through even on the dance floor.
  player->inVehicle = 1;
  EXPECT_EQ(club::DanceFloorJumpHook(pad), 0x1234u);
}

// ---- melee

TEST(ClubMeleeReach, ConeAndBounds) {
  struct Case {
    Vec3 player;
    float heading;
    bool reached;
  };
  // Heading 0 faces +y.
  const Case cases[] = {
      {{0.0f, 1.0f, 0.0f}, 0.0f, true},     {{0.0f, 1.99f, 0.0f}, 0.0f, true},  {{0.0f, 2.0f, 0.0f}, 0.0f, false},
      {{0.0f, -1.0f, 0.0f}, 0.0f, false},   {{1.0f, 0.0f, 0.0f}, 0.0f, false},  {{0.0f, 1.0f, 1.39f}, 0.0f, true},
      {{0.0f, 1.0f, 1.4f}, 0.0f, false},    {{0.0f, 1.0f, -1.4f}, 0.0f, false}, {{-1.0f, 0.0f, 0.0f}, 1.5708f, true},
      {{1.0f, 0.0f, 0.0f}, 1.5708f, false}, {{1.0f, 1.0f, 0.0f}, 0.0f, true},   {{1.5f, 1.5f, 0.0f}, 0.0f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(club::IsInMeleeReach({0.0f, 0.0f, 0.0f}, c.heading, c.player), c.reached)
        << c.player.x << "," << c.player.y << "," << c.player.z << " h=" << c.heading;
}

TEST_F(SecurityWorld, MeleeOfClubActorsNeverReachesTheGame) {
  ActorRecord& guest = Actor(40, {486.0f, -75.0f, 9.95f});
  guest.ped->rotationCur = 0.0f;  // faces +y, the player 1 m ahead
  CPed* stranger = world.AddPed(30);
  int weapon = 0;
  world.meleeAnswer = true;
  // A stranger's swing goes to the game with its word 9 passed through unchanged.
  EXPECT_TRUE(club::SafeMeleeFireHook(&weapon, stranger, 9u));
  ASSERT_EQ(world.GameCalls().size(), 1u);
  EXPECT_EQ(world.GameCalls()[0].args[1], 9u);

  // A club actor at its spot never lands a blow, and nothing is forwarded.
  EXPECT_FALSE(club::SafeMeleeFireHook(&weapon, guest.ped, 9u));  // at its spot: no blow
  EXPECT_TRUE(ImpactFile().empty());
  guest.state = club::kActorVictimResponding;
  // Once the actor is responding and the player is in reach, the blow is forwarded as 6 instead of
  // reaching the game.
  EXPECT_FALSE(club::SafeMeleeFireHook(&weapon, guest.ped, 9u));
  EXPECT_EQ(ImpactFile(), std::to_string(now) + " 6\n");
  EXPECT_EQ(world.GameCalls().size(), 1u);

  Club().control.guiFocus = 1;
  // The player's swing under the panel's lock is refused without calling the game.
  EXPECT_FALSE(club::SafeMeleeFireHook(&weapon, player, 9u));
  EXPECT_EQ(world.GameCalls().size(), 1u);
}

// ---- the escort

// A flat floor all over the grid at the height of the door approach, so
// that every way is open.
constexpr float kFloorZ = 11.44f;
struct EscortWorld : SecurityWorld {
  clubfloor::HandGrid floor;
  void SetUp() override {
    SecurityWorld::SetUp();
    // Each cell gets the same value, so no route is cut anywhere on the grid.
    for (int32_t cell = 0; cell < club::kClubFloorCells; ++cell) floor.Set(cell, 249);
    club::InstallClubFloorGridForHost(floor.View());
    player->entity.placement.pos.z = kFloorZ;
  }
  // The guard starts half a metre from the player, on the same floor height.
  ActorRecord& Guard() { return Actor(41, {486.5f, -74.0f, kFloorZ}, true); }
  // One frame of the door staff, then the game's.
  void Frame(uint32_t ms = 50) {
    club::UpdateDoorStaff(player);
    world.Step(static_cast<float>(ms) / 1000.0f);
    Advance(ms);
  }
  std::string EscortFile() const { return testing_support::ReadText(world.folder() + "QuorlatineClubEscortEvent.txt"); }
};

TEST_F(EscortWorld, Refusals) {
  ActorRecord& guard = Guard();
  struct Case {
    const char* what;
    void (*apply)(EscortWorld&, ActorRecord&);
  };
  const Case cases[] = {
      {"the panel has the input", [](EscortWorld&, ActorRecord&) { Club().control.guiFocus = 1; }},
      {"the player is dead", [](EscortWorld& w, ActorRecord&) { w.world.SetHealth(w.player, 0.0f); }},
      {"the player sits in a car", [](EscortWorld& w, ActorRecord&) { w.player->inVehicle = 1; }},
      {"door staff", [](EscortWorld&, ActorRecord& g) { g.door = 1; }},
      {"no pad", [](EscortWorld& w, ActorRecord&) { w.world.padMissing = true; }},
  };
  // Each case is applied alone and then fully undone, so every refusal comes from that one
  // condition.
  for (const Case& c : cases) {
    c.apply(*this, guard);
    EXPECT_FALSE(club::StartClubEscort(guard, player)) << c.what;
    EXPECT_FALSE(club::IsClubEscortActive()) << c.what;
    Club().control.guiFocus = 0;
    world.SetHealth(player, 100.0f);
    player->inVehicle = 0;
    guard.door = 0;
    world.padMissing = false;
  }
  ASSERT_TRUE(club::StartClubEscort(guard, player));
  // A second start while an escort is active is refused.
  EXPECT_FALSE(club::StartClubEscort(guard, player));  // one at a time
  EXPECT_EQ(Count(world.Log(), "Club security grabbed player; escort route started"), 1u);
}

TEST_F(EscortWorld, WithoutARouteTheLineIsCappedAt20) {
  // An empty grid leaves no route at all.
  club::InstallClubFloorGridForHost(club::ClubFloorGrid{});
  ActorRecord& guard = Guard();
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(club::StartClubEscort(guard, player));
  // 30 refused starts write only 20 log lines.
  EXPECT_EQ(Count(world.Log(), "Escort unavailable: no collision-safe route to exit approach"), 20u);
}

TEST_F(EscortWorld, AGuardStandingStillFor7001MsStopsTheEscort) {
  ActorRecord& guard = Guard();
  player->entity.flags51 = kEntityCollisionFlag;
  ASSERT_TRUE(club::StartClubEscort(guard, player));
  // A start sets bit 0 of the pad's control-disable field, clears the player's collision flag,
  // writes "<tick> 1" and shows the escort text.
  EXPECT_EQ(world.pad().disablePlayerControls & 1, 1);
  EXPECT_EQ(player->entity.flags51 & kEntityCollisionFlag, 0);
  EXPECT_EQ(EscortFile(), std::to_string(now) + " 1\n");
  EXPECT_EQ(world.HelpTexts().back(), "Security is escorting you out. F1 opens controls and cancels the escort.");
  // The game never steps: the guard's orders take it nowhere.
  const uint64_t start = now;
  // Stepping 100 ms at a time, the escort is still running at exactly 7000 ms without movement.
  while (now - start < 7000) {
    Advance(100);
    club::UpdateDoorStaff(player);
    ASSERT_TRUE(club::IsClubEscortActive()) << now - start;
  }
  Advance(1);
  club::UpdateDoorStaff(player);
  EXPECT_FALSE(club::IsClubEscortActive());
  EXPECT_EQ(world.HelpTexts().back(), "Escort stopped: passage blocked. Controls restored.");
  // The release gives back the control bit and the collision flag as it was.
  EXPECT_EQ(world.pad().disablePlayerControls & 1, 0);
  EXPECT_EQ(player->entity.flags51 & kEntityCollisionFlag, kEntityCollisionFlag);
  EXPECT_EQ(EscortFile(), std::to_string(now) + " 0\n");
  // After release, a 1 s cooldown begins and the guard heads back.
  EXPECT_EQ(club::EscortCooldownUntil(), now + 1000);
  EXPECT_EQ(guard.state, club::kActorReturning);
  EXPECT_EQ(Count(world.Log(), "Club escort released player"), 1u);
}

TEST_F(EscortWorld, AnEscortPast45SecondsEndsWithoutAText) {
  ActorRecord& guard = Guard();
  ASSERT_TRUE(club::StartClubEscort(guard, player));
  const size_t texts = world.HelpTexts().size();
  const uint64_t start = now;
  // The guard keeps moving back and forth, never reaching the door.
  float x = 486.5f;
  // Each 500 ms move is 1 m, so the guard never counts as standing still; only the 45 s limit can
  // end the escort.
  while (now - start <= 45000) {
    x = x == 486.5f ? 485.5f : 486.5f;
    guard.ped->entity.placement.pos = {x, -70.0f, kFloorZ};
    club::UpdateDoorStaff(player);
    ASSERT_TRUE(club::IsClubEscortActive());
    Advance(500);
  }
  club::UpdateDoorStaff(player);
  EXPECT_FALSE(club::IsClubEscortActive());
  // No help text was added by the time-out.
  EXPECT_EQ(world.HelpTexts().size(), texts);
}

TEST_F(EscortWorld, ArrivalEjectsThroughTheDoorAndTheBreakHolds) {
  ActorRecord& guard = Guard();
  ActorRecord& victim = Actor(40, {484.0f, -72.0f, kFloorZ});
  victim.busy = 1;
  victim.state = club::kActorVictimResponding;
  // A recent hit by the player, a pending eject order and a busy victim, all expected to be
  // cleared by the eject.
  Club().LastPlayerHitTime = now - 100;
  Club().control.ejectRequest = 1;
  // The ground height the world reports where the player is put outside.
  world.groundZ = 10.0f;
  ASSERT_TRUE(club::StartClubEscort(guard, player));
  // The player is held beside the guard, facing its way.
  club::UpdateDoorStaff(player);
  const float dx = At(player).x - At(guard.ped).x, dy = At(player).y - At(guard.ped).y;
  // The player is held 0.35 m from the guard.
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 0.35f, 0.001f);
  EXPECT_EQ(player->rotationCur, guard.ped->rotationCur);
  int frames = 0;
  // 600 frames of 50 ms give the guard up to 30 s to reach the door.
  while (club::IsClubEscortActive() && frames < 600) {
    Frame();
    ++frames;
  }
  ASSERT_FALSE(club::IsClubEscortActive()) << "the guard never arrived";
  const Vec3 out = At(player);
  EXPECT_EQ(out.x, 496.0f);
  EXPECT_EQ(out.y, -84.0f);
  // Worked: ground 10.0 plus 0.95 gives 10.95.
  EXPECT_FLOAT_EQ(out.z, 10.95f);
  // Frame advances the clock after the club acts, so the eject happened one frame (50 ms) before
  // now.
  const uint64_t ejectedAt = now - 50;
  EXPECT_EQ(club::DoorBreakUntil(), ejectedAt + 20000);
  EXPECT_EQ(Club().LastPlayerHitTime, 0u);
  EXPECT_EQ(Club().control.ejectRequest, 0);
  EXPECT_EQ(victim.state, club::kActorReturning);
  EXPECT_EQ(world.HelpTexts().back(), "Door staff: take a break. Come back in 20 seconds.");
  EXPECT_EQ(Count(world.Log(), "Club security ejected player through the entrance transition"), 1u);

  // Back at the door within the break: put outside again.
  player->entity.placement.pos = {491.5f, -78.5f, 11.0f};
  Frame();
  EXPECT_EQ(At(player).x, 496.0f);
  EXPECT_EQ(At(player).y, -84.0f);
  EXPECT_EQ(world.HelpTexts().back(), "Door staff: not yet. Take a short break outside.");
  // After it, the door lets the player in.
  while (now < club::DoorBreakUntil()) Advance(1000);
  player->entity.placement.pos = {491.5f, -78.5f, 11.0f};
  Frame();
  EXPECT_EQ(At(player).x, 491.5f);
}

TEST_F(EscortWorld, TheCooldownKeepsClearingTheControlBit) {
  ActorRecord& guard = Guard();
  ASSERT_TRUE(club::StartClubEscort(guard, player));
  club::ReleaseClubEscort();
  // Something sets the bit again within the second after: it is cleared.
  world.pad().disablePlayerControls = 1;
  // 500 ms after release, inside the 1 s cooldown: the bit set by something else is cleared again.
  Frame(500);
  EXPECT_EQ(world.pad().disablePlayerControls, 0);
  world.pad().disablePlayerControls = 1;
  Club().control.guiFocus = 1;  // the panel's own lock is left alone
  Frame(100);
  EXPECT_EQ(world.pad().disablePlayerControls, 1);
  Club().control.guiFocus = 0;
  Advance(1000);
  // By now 1.6 s have passed since release, so the cooldown is over and the bit stays.
  Frame();
  EXPECT_EQ(world.pad().disablePlayerControls, 1);
}

TEST_F(EscortWorld, AnEjectionOrderSendsTheNearestGuard) {
  // The player stands at (486, −74). The door guard is only 0.5 m away but is door staff, the near
  // guard is about 2.8 m away and the far one about 10.8 m.
  ActorRecord& far = Actor(41, {476.0f, -70.0f, kFloorZ}, true);
  ActorRecord& near = Actor(44, {484.0f, -72.0f, kFloorZ}, true);
  ActorRecord& door = Actor(42, {486.0f, -74.5f, kFloorZ}, true);
  door.door = 1;
  Club().control.ejectRequest = 1;
  Frame();
  EXPECT_EQ(near.state, club::kActorSecurityResponding);
  EXPECT_EQ(far.state, club::kActorAtSpot);
  EXPECT_EQ(door.state, club::kActorAtSpot);
  // The order turns on escorting and is consumed in the same frame.
  EXPECT_EQ(Club().control.escortEnabled, 1);
  EXPECT_EQ(Club().control.ejectRequest, 0);
}

}  // namespace
