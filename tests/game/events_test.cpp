/*
 * Checks that the game version is read from marker words in a SyntheticGame image and that
 * RebaseGameAddress moves fixed addresses by the module base. It also checks the event hooks. The
 * first handler added to an event patches that event's call sites for the current version.
 * FireEvent then runs the before list, the game's own call and the after list, each in the order
 * the handlers were added. Where a site lacks the expected bytes, or the build has no sites, the
 * hook state is Refused and the image stays unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/events.h"
#include "game/version.h"
#include "sim/synthetic_game.h"

using namespace game;
using namespace sim;

using sim::Build;
using sim::SyntheticGame;

namespace {
// Handlers are plain function pointers and cannot capture, so they append through this pointer; it
// must point at a live vector whenever an event fires.
std::vector<std::string>* g_trace = nullptr;
void Before1() { g_trace->push_back("before1"); }
void Before2() { g_trace->push_back("before2"); }
void After1() { g_trace->push_back("after1"); }
// Records the ped pointer's numeric value, so a pointer of 0x1234 gives "ped 4660" and shows the
// FireEvent argument reached the handler.
void PedBefore(CPed* p) { g_trace->push_back("ped " + std::to_string(reinterpret_cast<uintptr_t>(p))); }
}  // namespace

TEST(GameVersion, MarkersInOrder) {
  struct Case {
    Build build;
    int version;
  } cases[] = {{Build::En10, 100}, {Build::En11, 110}, {Build::Steam, 120}, {Build::Unknown, 0}};
  for (auto c : cases) {
    SyntheticGame g(c.build);
    EXPECT_EQ(game::QueryGameVersion(), c.version);
  }
  // 1.0 EN's marker wins when two are present.
  SyntheticGame g(Build::Steam);
  // Puts the 1.0 EN marker into a Steam image, so two markers are present.
  g.WriteU32(game::kVersionMarker10En, game::kVersionMarkerValue);
  // Clears the remembered version so the query reads the markers again instead of returning the
  // Steam answer of 120.
  game::ResetGameVersionCache();
  EXPECT_EQ(game::QueryGameVersion(), 100);
}

TEST(GameVersion, Rebase) {
  // With the module at 0x500000 the fixed address 0x401000 moves by 0x100000 to 0x501000; at the
  // default base 0x400000 it is unchanged.
  platform::host::SetGameModuleBase(0x500000);
  EXPECT_EQ(game::RebaseGameAddress(0x401000), 0x501000u);
  platform::host::SetGameModuleBase(0x400000);
  EXPECT_EQ(game::RebaseGameAddress(0x401000), 0x401000u);
}

TEST(GameEvents, FirstRegistrationHooksSitesAndListsRunInOrder) {
  for (Build b : {Build::En10, Build::Steam}) {
    SyntheticGame g(b);
    std::vector<std::string> trace;
    g_trace = &trace;
    auto sites = game::SitesOfEvent(game::EventId::GameProcess, g.version());
    // Reads the four bytes after the first byte of the site, so the test can see them change when
    // the hook is installed.
    uint32_t before = g.ReadU32(sites.site[0] + 1);
    game::gameProcessEvent.AddBefore(&Before1);
    EXPECT_EQ(game::gameProcessEvent.HookState(), game::EventHookState::Installed);
    EXPECT_NE(g.ReadU32(sites.site[0] + 1), before);
    // Later registrations only extend the lists; the sites are already patched.
    game::gameProcessEvent.AddBefore(&Before2);
    game::gameProcessEvent.AddAfter(&After1);
    g.FireEvent(game::EventId::GameProcess);
    // The original game call runs between the lists.
    EXPECT_EQ(trace, (std::vector<std::string>{"before1", "before2", "after1"}));
    // The game's own function still runs exactly once per fire.
    EXPECT_EQ(g.CallLog(), (std::vector<std::string>{"CGame::Process"}));

    game::pedRenderEvent.AddBefore(&PedBefore);
    g.FireEvent(game::EventId::PedRender, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(trace.back(), "ped " + std::to_string(0x1234));
    // The next iteration builds a new trace vector, so the pointer is cleared rather than left at
    // this one once it goes out of scope.
    g_trace = nullptr;
  }
}

TEST(GameEvents, SiteWithoutCallIsNotWritten) {
  SyntheticGame g(Build::En10);
  auto sites = game::SitesOfEvent(game::EventId::MenuManager, g.version());
  // Filler bytes replace the second site's contents, so that site no longer holds what the hook
  // expects.
  g.Write(sites.site[1], {0x90, 0x90, 0x90, 0x90, 0x90});
  auto snapshot = g.Snapshot();
  game::menuManagerEvent.AddBefore(&Before1);
  EXPECT_EQ(game::menuManagerEvent.HookState(), game::EventHookState::Refused);
  // No byte of the image is written when the hook is refused, not even at the sites that still
  // match.
  EXPECT_EQ(g.Snapshot(), snapshot);
}

TEST(GameEvents, UnknownBuildInstallsNothing) {
  // The version query knows En11 as 110, yet the drawing event finds no sites for it and is
  // refused.
  SyntheticGame g(Build::En11);
  auto snapshot = g.Snapshot();
  game::drawingEvent.AddBefore(&Before1);
  EXPECT_EQ(game::drawingEvent.HookState(), game::EventHookState::Refused);
  EXPECT_EQ(g.Snapshot(), snapshot);
}
