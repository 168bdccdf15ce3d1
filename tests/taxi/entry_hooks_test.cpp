// The taxi's hooks in the game's player code, called as the game calls them
// on the taxi street: the passenger lock holds the player in the cab and
// turns leaving into an exit request; the enter key at the tracked cab
// becomes a passenger entry. And the radar blip diagnostic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "club/state.h"
#include "game/binding.h"
#include "game/functions.h"
#include "platform/host/host_platform.h"
#include "taxi/entry_hooks.h"
#include "taxi/state.h"
#include "taxi/taxi_hooks.h"
#include "tests/support/taxi_world.h"

namespace {

using sim::TaxiStreet;
using taxiworld::TaxiWorld;

// Sets the passenger lock's flag and stamps it `agoMs` before now.
void Lock(TaxiWorld& world, uint64_t agoMs, uint8_t flag = 1) {
  club::Club().TaxiPassengerLock = {flag, world.Now() - agoMs};
}

void TrackCab(TaxiWorld& world, uint64_t agoMs) {
  taxi::Taxi().localCab = {game::AddrOf(world.cab()), world.Now() - agoMs};
}

CPad* PadZero() { return static_cast<CPad*>(game::GetPad(0)); }

// ---- the passenger lock

TEST(TaxiExitHooks, LockAgeSeatAndCall) {
  // The lock holds while it is at most 2500 ms old; 2400 and 2500 ms hold, 2600 ms does not. A
  // held leave objective or exit press posts an exit request, while a held exit-state query only
  // answers 0.
  enum Call { kLeaveObjective, kOtherObjective, kExitPress, kExitState };
  struct Case {
    const char* name;
    uint64_t lockAgeMs;
    uint8_t flag;
    bool driverSeat;
    Call call;
    bool setterCalled;  // or, for the pad queries, the game's answer passed on
    bool exitRequest;
  };
  const Case cases[] = {
      {"leave, lock 2400 ms old", 2400, 1, false, kLeaveObjective, false, true},
      {"leave, lock 2500 ms old", 2500, 1, false, kLeaveObjective, false, true},
      {"leave, lock 2600 ms old", 2600, 1, false, kLeaveObjective, true, false},
      {"leave, lock off", 100, 0, false, kLeaveObjective, true, false},
      {"leave, driver seat", 2400, 1, true, kLeaveObjective, true, false},
      {"another objective", 2400, 1, false, kOtherObjective, true, false},
      {"exit press, lock 2400 ms old", 2400, 1, false, kExitPress, false, true},
      {"exit press, lock 2600 ms old", 2600, 1, false, kExitPress, true, false},
      {"exit press, driver seat", 2400, 1, true, kExitPress, true, false},
      {"exit state, lock 2400 ms old", 2400, 1, false, kExitState, false, false},
      {"exit state, lock 2600 ms old", 2600, 1, false, kExitState, true, false},
      {"exit state, driver seat", 2400, 1, true, kExitState, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    TaxiStreet::SeatIn(world.player(), world.cab());
    if (c.driverSeat) TaxiStreet::SetDriver(world.cab(), world.player());
    Lock(world, c.lockAgeMs, c.flag);
    // A pressed exit button makes the game's pad queries answer 1. The setter's 0x5A tells a
    // passed-through call apart from a held one, which returns 0.
    world.street().exitButton = 1;
    world.street().objectiveAnswer = 0x5A;
    uint32_t result = 0;
    switch (c.call) {
      case kLeaveObjective: result = taxi::LeaveCarObjectiveHook(world.player(), 16, world.cab()); break;
      case kOtherObjective: result = taxi::LeaveCarObjectiveHook(world.player(), 15, world.cab()); break;
      case kExitPress: result = taxi::ExitPadPressHook(PadZero()); break;
      case kExitState: result = taxi::ExitPadStateHook(PadZero()); break;
    }
    const bool objective = c.call == kLeaveObjective || c.call == kOtherObjective;
    if (objective) {
      EXPECT_EQ(world.street().objectiveCalls.size(), c.setterCalled ? 1u : 0u);
      EXPECT_EQ(result, c.setterCalled ? 0x5Au : 0u);
      // Held back, the player is still in the cab.
      if (!c.setterCalled) {
        EXPECT_EQ(TaxiStreet::Objective(world.player()), 0);
      }
    } else {
      EXPECT_EQ(result, c.setterCalled ? 1u : 0u);
    }
    // An exit request is posted only when a leave objective or exit press is held back.
    EXPECT_EQ(!world.ExitRequest().empty(), c.exitRequest);
  }
}

TEST(TaxiExitHooks, OnlyPadZeroAndOnlyALivePassenger) {
  TaxiWorld world;
  TaxiStreet::SeatIn(world.player(), world.cab());
  Lock(world, 100);
  world.street().exitButton = 1;
  EXPECT_TRUE(taxi::IsTaxiPassengerLocked(world.player()));
  // Another pad goes to the game's query untouched (which answers 0 for it).
  auto* otherPad = static_cast<CPad*>(world.game().Allocate(0x200));
  // The lock is applied to pad 0 only; any other pad gets the game's own answer.
  EXPECT_EQ(taxi::ExitPadPressHook(otherPad), 0u);
  EXPECT_EQ(world.ExitRequest(), "");
  // A dead player, or one on foot, is not held.
  TaxiStreet::SetPedState(world.player(), 55);
  EXPECT_FALSE(taxi::IsTaxiPassengerLocked(world.player()));
  TaxiStreet::SetPedState(world.player(), 50);
  TaxiStreet::PutOut(world.player());
  EXPECT_FALSE(taxi::IsTaxiPassengerLocked(world.player()));
  // A stamp from the future (a clock that went back) holds nothing.
  TaxiStreet::SeatIn(world.player(), world.cab());
  // A stamp 10 ms ahead of now gives a negative age, which holds nothing.
  club::Club().TaxiPassengerLock = {1, world.Now() + 10};
  EXPECT_FALSE(taxi::IsTaxiPassengerLocked(world.player()));
}

// ---- the enter key

TEST(TaxiEntryHook, TheTrackedCabBecomesAPassengerEntry) {
  struct Case {
    const char* name;
    uint64_t foundAgoMs;
    bool driverInCab;
    int32_t objective;
    bool redirected;
  };
  // Redirection needs a driverless cab tracked at most 3000 ms ago and objective 18, which becomes
  // 17. Either way the call returns the setter's answer.
  const Case cases[] = {
      {"fresh driverless cab", 100, false, 18, true}, {"found 3000 ms ago", 3000, false, 18, true},
      {"found 3100 ms ago", 3100, false, 18, false},  {"cab with a driver", 100, true, 18, false},
      {"another objective", 100, false, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TaxiWorld world;
    TrackCab(world, c.foundAgoMs);
    if (c.driverInCab) TaxiStreet::SetDriver(world.cab(), world.street().AddPed(30, {0, 0, 0}));
    world.street().objectiveAnswer = 7;
    EXPECT_EQ(taxi::EnterAsDriverObjectiveHook(world.player(), static_cast<uint32_t>(c.objective), world.cab()), 7u);
    ASSERT_EQ(world.street().objectiveCalls.size(), 1u);
    EXPECT_EQ(world.street().objectiveCalls[0].objective, c.redirected ? 17 : c.objective);
    EXPECT_EQ(world.street().objectiveCalls[0].target, world.cab());
    EXPECT_EQ(
        world.LogLines("Taxi entry: enter-as-driver on the local cab redirected to ENTER_CAR_AS_PASSENGER").size(),
        c.redirected ? 1u : 0u);
  }
}

TEST(TaxiEntryHook, OtherPedsEnterAsTheGameSays) {
  TaxiWorld world;
  TrackCab(world, 100);
  CPed* walker = world.street().AddPed(9, {0, -3, 0});
  // Only the player is redirected; another ped keeps the game's objective and nothing is logged.
  taxi::EnterAsDriverObjectiveHook(walker, 18, world.cab());
  ASSERT_EQ(world.street().objectiveCalls.size(), 1u);
  EXPECT_EQ(world.street().objectiveCalls[0].objective, 18);
  EXPECT_TRUE(world.LogLines("Taxi entry:").empty());
}

TEST(TaxiEntryHook, AnotherVehicleNearTheCabIsSaidAtMostTwiceASecond) {
  TaxiWorld world;
  CVehicle* other = world.street().AddVehicle(150, {3, -8, 0});
  const char* line =
      "Taxi entry: the enter key picked another vehicle model=150 at 3.0 m (tracked cab 8.0 m away): no taxi boarding";
  // Presses at 0, 300, 600, 900 and 1000 ms.
  for (uint64_t step : {300, 300, 300, 100, 0}) {
    TrackCab(world, 100);
    taxi::EnterAsDriverObjectiveHook(world.player(), 18, other);
    platform::host::AdvanceTickMs(step);
  }
  EXPECT_EQ(world.LogLines("Taxi entry:"), (std::vector<std::string>{line, line}));
  // The picked vehicle is reported, never redirected.
  for (const TaxiStreet::ObjectiveCall& call : world.street().objectiveCalls) EXPECT_EQ(call.objective, 18);

  // Something that is no vehicle of the pool; and a player too far from the
  // cab says nothing.
  platform::host::AdvanceTickMs(600);
  TrackCab(world, 100);
  int notAVehicle = 0;
  // A pointer outside the vehicle pool is reported with -1 for both model and distance.
  taxi::EnterAsDriverObjectiveHook(world.player(), 18, &notAVehicle);
  EXPECT_EQ(world.LogLines("Taxi entry:").back(),
            "Taxi entry: the enter key picked another vehicle model=-1 at -1.0 m (tracked cab 8.0 m away): no taxi "
            "boarding");
  platform::host::AdvanceTickMs(600);
  // At 12 m from the tracked cab the player is too far for a report; at 8 m the report was made.
  TaxiStreet::Place(world.player(), {0, -12, 0});
  TrackCab(world, 100);
  taxi::EnterAsDriverObjectiveHook(world.player(), 18, other);
  EXPECT_EQ(world.LogLines("Taxi entry:").size(), 3u);
}

// ---- the radar blips

TEST(LogRadarBlips, SaysWhatEachBlipPointsAt) {
  TaxiWorld world;
  TrackCab(world, 100);
  // With no blips there is no line, yet this call still starts the one-second wait.
  taxi::LogRadarBlips();
  EXPECT_TRUE(world.LogLines("Radar blips:").empty());  // none, as at the start

  CPed* walker = world.street().AddPed(9, {6.4f, 25.6f, 0});
  const int32_t walkerHandle = world.street().HandleOf(walker);
  CPed* gone = world.street().AddPed(11, {1, 1, 0});
  const int32_t goneHandle = world.street().HandleOf(gone);
  world.street().FreePed(gone);
  world.street().SetBlip(0, 1, world.street().HandleOf(world.cab()), 0, {0, 0});
  world.street().SetBlip(3, 2, walkerHandle, 0, {6, 26});
  world.street().SetBlip(4, 2, goneHandle, 0, {1, 1});
  // 5000 * 256 + 1 is 1280001, reported as GONE along with the freed ped and the negative handle.
  world.street().SetBlip(5, 1, 5000 * 256 + 1, 0, {9, 9});  // an index far past the pool
  world.street().SetBlip(6, 2, -256, 0, {2, 2});
  world.street().SetBlip(7, 4, 0, 12, {100.4f, -50});
  platform::host::AdvanceTickMs(1000);
  taxi::LogRadarBlips();
  char expected[512];
  // Each entry is type:handle:sprite followed by what it resolves to; positions are rounded to
  // whole metres.
  std::snprintf(expected, sizeof(expected),
                "Radar blips: 6 1:%d:0 [car model=188 at 0,0 tracked cab] 2:%d:0 [ped model=9 at 6,26] 2:%d:0 [ped "
                "handle=%d GONE, blip at 1,1] 1:1280001:0 [car handle=1280001 GONE, blip at 9,9] 2:-256:0 [ped "
                "handle=-256 GONE, blip at 2,2] 4:0:12 [type=4 sprite=12 at 100,-50]",
                world.street().HandleOf(world.cab()), walkerHandle, goneHandle, goneHandle);
  EXPECT_EQ(world.LogLines("Radar blips:"), std::vector<std::string>{expected});

  // The same text again is not logged; within a second nothing is looked at.
  platform::host::AdvanceTickMs(1000);
  // One second later the text is unchanged, so nothing is logged.
  taxi::LogRadarBlips();
  world.street().ClearBlip(7);
  platform::host::AdvanceTickMs(999);
  // The blip was cleared, but at 999 ms the table is not read at all.
  taxi::LogRadarBlips();
  EXPECT_EQ(world.LogLines("Radar blips:").size(), 1u);
  platform::host::AdvanceTickMs(1);
  // At a full second the change is seen and logged.
  taxi::LogRadarBlips();
  EXPECT_EQ(world.LogLines("Radar blips:").size(), 2u);
}

TEST(LogRadarBlips, TheHundredAndTwentyFirstChangeIsNotLogged) {
  TaxiWorld world;
  // One change per second for 125 seconds; only the first 120 changes are logged, ending with
  // position 119.
  for (int i = 0; i < 125; ++i) {
    world.street().SetBlip(0, 4, 0, 1, {static_cast<float>(i), 0});
    taxi::LogRadarBlips();
    platform::host::AdvanceTickMs(1000);
  }
  const std::vector<std::string> lines = world.LogLines("Radar blips:");
  ASSERT_EQ(lines.size(), 120u);
  EXPECT_EQ(lines.back(), "Radar blips: 1 4:0:1 [type=4 sprite=1 at 119,0]");
}

TEST(LogRadarBlips, AnUnreadableTableIsNotRead) {
  TaxiWorld world;
  world.street().SetBlip(0, 4, 0, 1, {1, 0});
  const uintptr_t table = game::Resolve(game::Sym::RadarBlips);
  // The table's last page is gone.
  world.game().Uncommit((table + 4200 - 1) & ~uintptr_t{0xFFF}, 0x1000);
  taxi::LogRadarBlips();
  EXPECT_TRUE(world.LogLines("Radar blips:").empty());
}

}  // namespace
