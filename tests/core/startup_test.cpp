/*
 * Tests app::RunPluginStartup end to end on SyntheticGame images of each build. Boot gives each
 * case a fresh process: it resets plugin state, lays the profile bytes into Build::En10 and
 * Build::Steam images, gives the module a fresh folder and a fixed tick of 9000, and clears the
 * protection log. A run either reaches Running, or stops at Inert or PatchesRefused with the
 * image, page protections and handler lists unchanged. Running means it wrote exactly the
 * profile's vtable slots and call sites, registered the event handlers in order and armed the
 * exception handlers. Each outcome is checked through the plugin's log lines and through the
 * host's injected protection failures; smaller tests cover the start-up's helper functions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/config.h"
#include "app/drawing_frame.h"
#include "app/startup.h"
#include "beat/dj_state.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "club/club_overlay.h"
#include "club/join_fade.h"
#include "club/smoking_render.h"
#include "club/video_dance_render.h"
#include "core/state.h"
#include "game/call.h"
#include "game/events.h"
#include "game/patch.h"
#include "game/version.h"
#include "platform/host/host_diagnostics.h"
#include "platform/host/host_platform.h"
#include "platform/memory.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"
#include "sim/synthetic_game.h"
#include "tests/support/plugin_state.h"
#include "ui/menu_manager.h"
#include "ui/menu_panel.h"

using namespace app;
using namespace bounce;
using namespace club;
using namespace game;
using namespace profiles;
using namespace sim;
using namespace ui;

using namespace testing_support;
using sim::Build;
using sim::SyntheticGame;

namespace {

// The folder is everything through the last separator of either kind. A path with no separator
// gives "", and a lone backslash is its own folder.
TEST(StartupPieces, PluginFolder) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\Games\\Vice City\\scripts\\Quorlatine.asi", "C:\\Games\\Vice City\\scripts\\"},
      {"/opt/game/Quorlatine.asi", "/opt/game/"},
      {"C:\\Games/mixed\\Quorlatine.asi", "C:\\Games/mixed\\"},
      {"C:/Games\\x/Quorlatine.asi", "C:/Games\\x/"},
      {"Quorlatine.asi", ""},
      {"", ""},
      {"\\", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::PluginFolderOf(c.path), c.folder) << c.path;
}

// Only 100, 110 and 120 have names; any other value, even 101, gives "Unknown".
TEST(StartupPieces, VersionNames) {
  struct Case {
    int version;
    const char* name;
  } cases[] = {{100, "GTA VC 1.0 EN"}, {110, "GTA VC 1.1 EN"}, {120, "GTA VC Steam"}, {0, "Unknown"}, {101, "Unknown"}};
  for (const auto& c : cases) EXPECT_STREQ(app::GameVersionName(c.version), c.name);
}

// Each target has one address per build, the En10 one 0x110 above the Steam one. The lookup
// matches a target only against the given build's addresses (retail means En10, as in
// ExpectedChanges), so the other build's address or an unknown target yields 0.
TEST(StartupPieces, LightHookByCallTarget) {
  struct Case {
    uint32_t target;
    bool retail;
    game::GameAddr hook;
  } cases[] = {
      {0x542690, false, game::CodeAddress(&bounce::ScaledCoronaCallHook)},
      {0x5427A0, true, game::CodeAddress(&bounce::ScaledCoronaCallHook)},
      {0x542380, false, game::CodeAddress(&bounce::MovedCoronaCallHook)},
      {0x542490, true, game::CodeAddress(&bounce::MovedCoronaCallHook)},
      {0x5422D0, false, game::CodeAddress(&bounce::RemapPositionHook)},
      {0x5423E0, true, game::CodeAddress(&bounce::RemapPositionHook)},
      {0x5675F0, false, game::CodeAddress(&bounce::ScaledLightCallHook)},
      {0x567700, true, game::CodeAddress(&bounce::ScaledLightCallHook)},
      {0x571710, false, game::CodeAddress(&bounce::LightFrameCallHook)},
      {0x571820, true, game::CodeAddress(&bounce::LightFrameCallHook)},
      {0x56DBC0, false, game::CodeAddress(&bounce::ProjectedLightCallHook)},
      {0x56DCD0, true, game::CodeAddress(&bounce::ProjectedLightCallHook)},
      {0x5427A0, false, 0},  // a 1.0 EN function on Steam
      {0x542690, true, 0},   // a Steam function on 1.0 EN
      {0x4886F0, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(bounce::LightCallHookFor(c.target, c.retail), c.hook) << std::hex << c.target;
}

// A changed range of game memory and the bytes it must hold after start-up
// (empty: any value).
struct Change {
  uintptr_t address;
  // Empty means any content is accepted, but the range still counts as allowed to change.
  std::vector<uint8_t> bytes;
  // Counted even when bytes is empty.
  size_t length;
};

// Little-endian bytes: 0x11223344 becomes 44 33 22 11.
std::vector<uint8_t> U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

class StartupTest : public ::testing::Test {
 protected:
  // A fresh process on a synthetic executable of the build, laid out with
  // the bytes the profiles expect.
  void Boot(Build build) {
    game_.reset();
    ResetPluginState();
    // These arrays are cleared by hand because tests compare them with zero, with the values found
    // before patching, or with the profile's expected entries.
    for (auto& e : bounce::Bounce().OriginalTransportRender) e = 0;
    for (auto& e : bounce::Bounce().OriginalTransportPreRender) e = 0;
    for (auto& e : bounce::Bounce().OriginalCutsceneSlots) e = 0;
    game_ = std::make_unique<SyntheticGame>(build);
    // Only En10 and Steam images get the profile bytes; the other builds boot without them.
    if (build == Build::En10 || build == Build::Steam) sim::WriteProfileImage(*game_);
    folder_ = FreshFolder();
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    // This fixed tick is why every log line starts "9000 ".
    platform::host::SetTickMs(9000);
    platform::host::ClearProtectCalls();
  }
  void TearDown() override {
    game_.reset();
    ResetPluginState();
  }

  std::vector<std::string> LogLines() const { return Lines(ReadText(folder_ + "Quorlatine.log")); }

  // Every range the running start-up writes, with its expected content.
  std::vector<Change> ExpectedChanges() const {
    std::vector<Change> out;
    for (const auto& row : profiles::Verified().TransportHookTable) {
      // Offsets 0x30 and 0x34 are the 4-byte entries 12 and 13 of each vtable.
      out.push_back({row.vtable + 0x30, U32(game::CodeAddress(&bounce::TransportPreRenderHook)), 4});
      out.push_back({row.vtable + 0x34, U32(game::CodeAddress(&bounce::TransportRenderHook)), 4});
    }
    out.push_back(
        {profiles::Verified().CutsceneObjectVtable + 0x08, U32(game::CodeAddress(&bounce::CutsceneDestructorHook)), 4});
    out.push_back({profiles::Verified().CutsceneObjectVtable + 0x18,
                   U32(game::CodeAddress(&bounce::CutsceneDeleteRwObjectHook)), 4});
    out.push_back(
        {profiles::Verified().CutsceneObjectVtable + 0x34, U32(game::CodeAddress(&bounce::CutsceneRenderHook)), 4});
    for (const auto& l : profiles::Verified().LightCallSiteList) {
      game::GameAddr hook = bounce::LightCallHookFor(l.target, game_->build() == Build::En10);
      // The rel32 at site+1 must point at the hook chosen for the call's target and this build.
      out.push_back({l.site + 1, U32(game::CallDisplacement(l.site, hook)), 4});
    }
    for (uint32_t vt : profiles::Verified().SceneryVtables)
      out.push_back({vt + 0x30, U32(game::CodeAddress(&bounce::SceneryPreRenderHook)), 4});
    for (size_t e = 0; e < game::kEventCount; ++e) {
      game::EventSites sites = game::SitesOfEvent(static_cast<game::EventId>(e), game_->version());
      // Event call sites change, but their new bytes are not fixed here, so only the range is
      // marked.
      for (size_t i = 0; i < sites.count; ++i) out.push_back({sites.site[i] + 1, {}, 4});
    }
    return out;
  }

  // The protection of every page from kImageBase to kImageEnd, keyed by page address.
  std::map<uintptr_t, uint32_t> PageProtections() const {
    std::map<uintptr_t, uint32_t> out;
    for (uintptr_t p = sim::kImageBase; p < sim::kImageEnd; p += platform::kPageSize) {
      platform::MemoryRegionInfo info;
      platform::QueryMemory(p, info);
      out[p] = info.protect;
    }
    return out;
  }

  // Before and after handlers summed over all events; 0 means the start-up registered nothing.
  static size_t RegisteredHandlers() {
    size_t n = 0;
    for (size_t e = 0; e < game::kEventCount; ++e) {
      auto& ev = game::EventById(static_cast<game::EventId>(e));
      n += ev.BeforeCount() + ev.AfterCount();
    }
    return n;
  }
  std::unique_ptr<SyntheticGame> game_;
  std::string folder_;
};

std::string StartupLine(const char* name) {
  return std::string("Quorlatine private club integration 2026-10-26 startup; ") + name;
}

uint32_t U32At(const std::vector<uint8_t>& image, uint32_t address) {
  uint32_t v;
  // Snapshots start at kImageBase, so the address is taken relative to it.
  std::memcpy(&v, image.data() + (address - sim::kImageBase), 4);
  return v;
}

TEST_F(StartupTest, RunningWritesExactlyTheSlotsAndSites) {
  for (Build build : {Build::En10, Build::Steam}) {
    SCOPED_TRACE(sim::BuildName(build));
    Boot(build);
    const char* name = build == Build::En10 ? "1.0 EN" : "Steam";
    std::vector<uint8_t> before = game_->Snapshot();
    auto protections = PageProtections();
    size_t flushes = platform::host::FlushCount();

    // A failed assert here ends the whole test, not just this build's pass.
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
    ASSERT_EQ(profiles::Verified().LightCallSiteList.size(), 88u);

    std::vector<uint8_t> after = game_->Snapshot();
    std::vector<bool> expected(after.size(), false);
    for (const Change& c : ExpectedChanges()) {
      size_t at = c.address - sim::kImageBase;
      for (size_t i = 0; i < c.length; ++i) expected[at + i] = true;
      if (!c.bytes.empty()) {
        EXPECT_EQ(std::vector<uint8_t>(after.begin() + at, after.begin() + at + c.length), c.bytes)
            << std::hex << c.address;
      }
    }
    // Every byte outside the expected ranges must equal its value in the snapshot taken before the
    // run.
    size_t changed = 0;
    for (size_t i = 0; i < after.size(); ++i) {
      changed += after[i] != before[i];
      if (!expected[i]) {
        ASSERT_EQ(after[i], before[i]) << "unexpected write at " << std::hex << sim::kImageBase + i;
      }
    }
    // Only a lower bound is checked, since a rewritten displacement may keep some of its old
    // bytes.
    EXPECT_GT(changed, 88u * 2);

    // The entries found before patching are the ones the hooks call.
    for (const auto& row : profiles::Verified().TransportHookTable) {
      // The entries captured before patching must match both the image before the run and the
      // profile's expected values.
      EXPECT_EQ(bounce::Bounce().OriginalTransportPreRender[row.kind], U32At(before, row.vtable + 0x30));
      EXPECT_EQ(bounce::Bounce().OriginalTransportPreRender[row.kind], row.expectedPreRender);
      EXPECT_EQ(bounce::Bounce().OriginalTransportRender[row.kind], row.expectedRender);
    }
    EXPECT_EQ(bounce::Bounce().OriginalTransportRender[2], 0u);  // the train has no row
    EXPECT_EQ(bounce::Bounce().OriginalCutsceneSlots[0],
              U32At(before, profiles::Verified().CutsceneObjectVtable + 0x08));
    EXPECT_EQ(bounce::Bounce().OriginalCutsceneSlots[1],
              U32At(before, profiles::Verified().CutsceneObjectVtable + 0x18));
    EXPECT_EQ(bounce::Bounce().OriginalCutsceneSlots[2], profiles::Verified().CutsceneObjectExpectedRender);
    {
      // Every page's protection must be back to its value before the run.
      auto now = PageProtections();
      for (auto& [p, v] : now)
        if (protections[p] != v) ADD_FAILURE() << "page " << std::hex << p << " " << protections[p] << " -> " << v;
    }
    EXPECT_GT(platform::host::FlushCount(), flushes);

    std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 4u);
    // The tick prefix set in Boot, followed by a space.
    EXPECT_EQ(log.front().substr(0, 5), "9000 ");
    EXPECT_EQ(AfterTick(log[0]), StartupLine(build == Build::En10 ? "GTA VC 1.0 EN" : "GTA VC Steam"));
    EXPECT_EQ(AfterTick(log[1]), std::string("Quorlatine menu verified for ") + name);
    // The configuration is read after verification and before the patches.
    ASSERT_EQ(log.size(), 5u);
    // The third line is the configuration line, which proves the configuration is read after
    // verification and before the patches.
    EXPECT_EQ(AfterTick(log[2]).rfind("config loaded cars=", 0), 0u);
    EXPECT_EQ(AfterTick(log[log.size() - 2]),
              std::string("F11 music picker enabled in gameplay, pause and main menu; Quorlatine menu on F11 in "
                          "gameplay (") +
                  name + ")");
    EXPECT_EQ(AfterTick(log.back()),
              std::string("verified ") + name +
                  " full Render/PreRender for cars, bikes, boats, helicopters and planes; occupants, 88 light "
                  "callsites, replay, cutscenes, atomic aircraft, standing actor anchors and cutscene destruction "
                  "guards enabled");
  }
}

// Redirecting this call makes the menu binding fail. The start-up still runs: the menu line says
// disabled and the F11 line says unavailable.
TEST_F(StartupTest, SteamWithoutMenuBindingStillRuns) {
  Boot(Build::Steam);
  game_->WriteCall(0x42A066, 0x550130);  // CFont::SetScale's call goes elsewhere
  ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
  std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(AfterTick(log[1]),
            "Quorlatine menu disabled (F11 opens the music picker): menu: call CFont::SetScale at 0042A066 does not "
            "call 00550120");
  EXPECT_EQ(AfterTick(log[log.size() - 2]),
            "F11 music picker enabled in gameplay, pause and main menu; Quorlatine menu on F11 in gameplay "
            "(unavailable)");
}

// One vtable entry that differs from the profile refuses the executable before any protection
// change or handler registration. The last log line names the class and the vtable's address.
TEST_F(StartupTest, RefusedExecutableStaysInert) {
  Boot(Build::En10);
  game_->WriteU32(0x69B0B4 + 0x34, 0x12345678);  // another module replaced CBoat::Render
  std::vector<uint8_t> before = game_->Snapshot();
  ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Inert);
  EXPECT_TRUE(game_->Snapshot() == before);
  EXPECT_TRUE(platform::host::ProtectCalls().empty());
  EXPECT_EQ(RegisteredHandlers(), 0u);
  std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(AfterTick(log.back()), "CBoat vtable at 0069B0B4 differs from the verified 1.0 EN executable");
}

TEST_F(StartupTest, HandlersInTheirOrder) {
  Boot(Build::Steam);
  ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
  using game::drawHudEvent, game::drawingEvent, game::gameProcessEvent, game::menuManagerEvent, game::pedRenderEvent;
  ASSERT_EQ(pedRenderEvent.BeforeCount(), 2u);
  EXPECT_EQ(pedRenderEvent.BeforeAt(0), &bounce::OnPedRender);
  EXPECT_EQ(pedRenderEvent.BeforeAt(1), &club::VideoDanceRenderHook);
  ASSERT_EQ(pedRenderEvent.AfterCount(), 1u);
  EXPECT_EQ(pedRenderEvent.AfterAt(0), &club::SmokingPropsRenderHook);
  ASSERT_EQ(drawingEvent.BeforeCount(), 1u);
  EXPECT_EQ(drawingEvent.BeforeAt(0), &app::OnDrawingFrame);
  ASSERT_EQ(drawingEvent.AfterCount(), 1u);
  EXPECT_EQ(drawingEvent.AfterAt(0), &club::OnDrawClubOverlay);
  EXPECT_EQ(drawHudEvent.BeforeCount(), 0u);
  ASSERT_EQ(drawHudEvent.AfterCount(), 3u);
  EXPECT_EQ(drawHudEvent.AfterAt(0), &ui::DrawMenuPanel);
  EXPECT_EQ(drawHudEvent.AfterAt(1), &club::OnDrawJoinFade);
  EXPECT_EQ(drawHudEvent.AfterAt(2), &beat::EndDrawingPass);
  ASSERT_EQ(menuManagerEvent.BeforeCount(), 1u);
  EXPECT_EQ(menuManagerEvent.BeforeAt(0), &ui::OnMenuManagerEvent);
  EXPECT_EQ(menuManagerEvent.AfterCount(), 0u);
  EXPECT_EQ(gameProcessEvent.BeforeCount(), 1u);
  EXPECT_EQ(gameProcessEvent.AfterCount(), 0u);
  // Every event's call sites were hooked.
  for (size_t e = 0; e < game::kEventCount; ++e)
    EXPECT_EQ(game::EventById(static_cast<game::EventId>(e)).HookState(), game::EventHookState::Installed) << e;

  // The events were hooked in registration order: ped render, drawing, HUD,
  // menu manager (two sites), and the game process last.
  std::vector<uintptr_t> eventSites;
  // A site whose page another site of its event already made writable is
  // seen again when it is put back (to writable); a site across a page
  // boundary is made writable page by page.
  uintptr_t pieceEnd = 0;
  // Calls longer than 5 bytes or not changing to execute-read-write are skipped. A repeat of the
  // last recorded address is the same site seen again on restore, and a page-aligned call starting
  // where the previous call ended is the rest of a site that crosses a page. Any other call starts
  // a new site, so the last six entries are the event sites in registration order.
  for (const auto& call : platform::host::ProtectCalls()) {
    if (call.length > 5 || call.newProtect != platform::kPageExecuteReadWrite) continue;
    const bool samePiece = !eventSites.empty() && eventSites.back() == call.address;
    const bool nextPage = call.address == pieceEnd && call.address % platform::kPageSize == 0;
    pieceEnd = call.address + call.length;
    if (!samePiece && !nextPage) eventSites.push_back(call.address);
  }
  std::vector<uintptr_t> tail(eventSites.end() - 6, eventSites.end());
  EXPECT_EQ(tail, (std::vector<uintptr_t>{0x4FE0D6, 0x4A60A6, 0x4A63A0, 0x4A5C03, 0x4A5FFE, 0x4A5C70}));

  // Nothing has been drawn yet, so the watchdog thread has not started.
  EXPECT_TRUE(platform::host::StartedThreads().empty());  // the watchdog waits for the first drawn frame
  auto chain = platform::host::ExceptionHandlerChain();
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain.front(), &core::FirstChanceExceptionHandler);
  EXPECT_EQ(chain.back(), &core::CrashExceptionHandler);
  // The crash log is open once start-up returns.
  EXPECT_NE(core::CrashLogHandle(), platform::kInvalidFile);
  EXPECT_STREQ(core::DiagnosticLogPath(), platform::WideFromUtf8(folder_ + "Quorlatine.log").c_str());
  EXPECT_EQ(core::Core().PluginIni, folder_ + "Quorlatine.ini");
}

TEST_F(StartupTest, FramesReachTheHooksAndTheGameStillRuns) {
  Boot(Build::Steam);
  // The game's own entries behind the patched slots and calls.
  std::vector<std::string> ran;
  const auto car = profiles::Verified().TransportHookTable[0];
  // Each registered function stands behind a patched slot or call, so a hook passing on to the
  // game's entry shows up in ran.
  game_->RegisterFunction<void(CVehicle*)>(car.expectedRender, [&](CVehicle*) { ran.push_back("car render"); });
  game_->RegisterFunction<void(CVehicle*)>(car.expectedPreRender, [&](CVehicle*) { ran.push_back("car prerender"); });
  game_->RegisterFunction<void(CEntity*)>(0x4886F0, [&](CEntity*) { ran.push_back("entity prerender"); });
  game_->RegisterFunction<void(CCutsceneObject*)>(0x4DFFF0, [&](CCutsceneObject*) { ran.push_back("cutscene render"); });
  game_->RegisterFunction<void*(CCutsceneObject*, uint32_t)>(0x4E0400, [&](CCutsceneObject* o, uint32_t flags) {
    ran.push_back("cutscene destructor " + std::to_string(flags));
    return static_cast<void*>(o);
  });
  using W = uint32_t;
  std::vector<W> lightArgs;
  game_->RegisterFunction<void(W, W, W, W)>(0x5422D0, [&](W a, W b, W c, W d) { lightArgs = {a, b, c, d}; });
  // Registered so the module list logged on the first drawn frame has an entry to show.
  platform::host::AddModule(sim::kImageBase, sim::kImageEnd - sim::kImageBase, "C:\\gta-vc.exe");

  ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
  auto* vehicle = static_cast<uint8_t*>(game_->Allocate(0x600));
  // The offset 0x29C field holds 0, which the source comment marks as an automobile.
  game::WriteGame<int32_t>(reinterpret_cast<uintptr_t>(vehicle) + 0x29C, 0);  // automobile
  game::CallGameThis<void(CVehicle*)>(game_->ReadU32(car.vtable + 0x30), reinterpret_cast<CVehicle*>(vehicle));
  game::CallGameThis<void(CVehicle*)>(game_->ReadU32(car.vtable + 0x34), reinterpret_cast<CVehicle*>(vehicle));
  game::CallGameThis<void(CEntity*)>(game_->ReadU32(profiles::Verified().SceneryVtables[3] + 0x30),
                                     reinterpret_cast<CEntity*>(vehicle));
  auto* object = reinterpret_cast<CCutsceneObject*>(vehicle);
  game::CallGameThis<void(CCutsceneObject*)>(game_->ReadU32(profiles::Verified().CutsceneObjectVtable + 0x34), object);
  EXPECT_EQ((game::CallGameThis<void*(CCutsceneObject*, uint32_t)>(
                game_->ReadU32(profiles::Verified().CutsceneObjectVtable + 0x08), object, 1u)),
            static_cast<void*>(object));
  EXPECT_EQ(ran, (std::vector<std::string>{"car prerender", "car render", "entity prerender", "cutscene render",
                                           "cutscene destructor 1"}));
  // A rewritten light site reaches its hook, which passes the call on unchanged.
  uint32_t site = 0x58C5BE;
  // Inverts the displacement: the destination is site + 5 + rel32.
  uint32_t hook = site + 5u + game_->ReadU32(site + 1);
  game::CallGame<void(W, W, W, W)>(hook, 1u, 2u, 3u, 4u);
  EXPECT_EQ(lightArgs, (std::vector<W>{1, 2, 3, 4}));

  // Two frames: the game's event calls still run; the first drawn frame lists
  // the modules and starts the watchdog once.
  game_->RunFrame();
  game_->RunFrame();
  // Two drawn frames. The menu manager's two call sites give four calls, and the watchdog starts
  // once across both frames.
  EXPECT_EQ(core::FrameCounter.load(), 2u);
  auto& calls = game_->CallLog();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CGame::Process"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CHud::Draw"), 2);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "CMenuManager"), 4);
  EXPECT_EQ(platform::host::StartedThreads().size(), 1u);
  std::string text = ReadText(folder_ + "Quorlatine.log");
  EXPECT_NE(text.find(" diag: loaded modules\n  00400000 C:\\gta-vc.exe\n"), std::string::npos);
}

TEST_F(StartupTest, ProtectionFailureAtAnyTargetLeavesTheGameUntouched) {
  for (Build build : {Build::En10, Build::Steam}) {
    // 102 protection targets in all; each one is tried in turn as the single refused change.
    const size_t targets = 5 + 1 + 88 + 8;
    for (size_t failAt = 0; failAt < targets; ++failAt) {
      SCOPED_TRACE(std::string(sim::BuildName(build)) + " target " + std::to_string(failAt));
      Boot(build);
      std::vector<uint8_t> before = game_->Snapshot();
      auto protections = PageProtections();
      platform::host::FailProtectionChangeAfter(failAt);
      // Refusing any one target, early or late, refuses every patch and registers no handler.
      ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::PatchesRefused);
      ASSERT_TRUE(game_->Snapshot() == before);
      EXPECT_EQ(PageProtections(), protections);
      EXPECT_EQ(RegisteredHandlers(), 0u);
      std::vector<std::string> log = LogLines();
      // Four lines: the start-up line, the menu line, the configuration line and the refusal.
      ASSERT_EQ(log.size(), 4u);
      EXPECT_EQ(AfterTick(log[2]).rfind("config loaded cars=", 0), 0u);
      EXPECT_EQ(AfterTick(log[3]), "cannot prepare light/render patches; hooks disabled");
      for (uint32_t e : bounce::Bounce().OriginalTransportRender) EXPECT_EQ(e, 0u);
    }
  }
}

// En11 and Unknown images stay Inert and patch nothing, but the exception handlers and the crash
// log are still set up.
TEST_F(StartupTest, UnsupportedBuildsStayInert) {
  for (Build build : {Build::En11, Build::Unknown}) {
    SCOPED_TRACE(sim::BuildName(build));
    Boot(build);
    std::vector<uint8_t> before = game_->Snapshot();
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Inert);
    EXPECT_TRUE(game_->Snapshot() == before);
    EXPECT_TRUE(platform::host::ProtectCalls().empty());
    EXPECT_EQ(RegisteredHandlers(), 0u);
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(AfterTick(log[0]), StartupLine(build == Build::En11 ? "GTA VC 1.1 EN" : "Unknown"));
    EXPECT_EQ(AfterTick(log[1]), "unsupported executable; requires Steam or 1.0 EN");
    // The diagnostics stay armed even so.
    EXPECT_EQ(platform::host::ExceptionHandlerChain().size(), 2u);
    EXPECT_NE(core::CrashLogHandle(), platform::kInvalidFile);
    EXPECT_TRUE(platform::FileExists(platform::WideFromUtf8(folder_ + "Quorlatine-crash.log")));
  }
}

// Counts the log lines whose text after the tick equals text exactly.
size_t CountOf(const std::vector<std::string>& log, const std::string& text) {
  return static_cast<size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::string& l) { return AfterTick(l) == text; }));
}

const std::string kF11Unavailable =
    "F11 music picker enabled in gameplay, pause and main menu; Quorlatine menu on F11 in gameplay (unavailable)";

// An event whose hook is refused runs none of its handlers: the start-up says
// so once per event and goes on with the others; without the HUD event the
// menu could not be drawn, so the F11 line calls it unavailable.
TEST_F(StartupTest, EachRefusedEventHookIsLoggedAndTheRestRuns) {
  // Each case refuses one event's hook on one build; menu tells whether the Quorlatine menu stays
  // available.
  const struct {
    const char* what;
    Build build;
    game::EventId event;
    // A rewritten call leaves the site writable but no longer a call.
    bool breakCall;  // else the site cannot be made writable
    const char* line;
    bool menu;
  } cases[] = {
      {"HUD site not writable, 1.0 EN", Build::En10, game::EventId::DrawHud, false,
       "game event not hooked: HUD (its call sites cannot be made writable); its handlers never run", false},
      {"HUD site not writable, Steam", Build::Steam, game::EventId::DrawHud, false,
       "game event not hooked: HUD (its call sites cannot be made writable); its handlers never run", false},
      // Another module rewrote the call: the menu binding fails too.
      {"HUD call rewritten, Steam", Build::Steam, game::EventId::DrawHud, true,
       "game event not hooked: HUD (no call at 004A63A0); its handlers never run", false},
      {"ped render site not writable", Build::Steam, game::EventId::PedRender, false,
       "game event not hooked: ped render (its call sites cannot be made writable); its handlers never run", true},
      {"game process site not writable", Build::En10, game::EventId::GameProcess, false,
       "game event not hooked: game process (its call sites cannot be made writable); its handlers never run", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(c.build);
    const game::GameAddr site = game::SitesOfEvent(c.event, game_->version()).site[0];
    if (c.breakCall) {
      // A jump opcode with a zero displacement replaces the call, so the check finds no call at
      // the site's address.
      game_->Write(site, {0xE9, 0x00, 0x00, 0x00, 0x00});
    } else {
      // The change that makes this event's site writable, found in a start-up
      // that went through; the sites of several events share pages, so only
      // that one change may fail.
      ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
      const auto& calls = platform::host::ProtectCalls();
      size_t at = 0;
      while (at < calls.size() && !(calls[at].newProtect == platform::kPageExecuteReadWrite &&
                                    calls[at].address <= site + 1 && site + 1 < calls[at].address + calls[at].length))
        ++at;
      ASSERT_LT(at, calls.size());
      Boot(c.build);
      platform::host::FailProtectionChangeAfter(at);
    }
    // A refused event hook does not stop the start-up: it still reaches Running.
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);
    platform::host::ClearProtectionFailures();
    for (size_t e = 0; e < game::kEventCount; ++e) {
      const auto id = static_cast<game::EventId>(e);
      EXPECT_EQ(game::EventById(id).HookState(),
                id == c.event ? game::EventHookState::Refused : game::EventHookState::Installed)
          << game::EventLogName(id);
    }
    std::vector<std::string> log = LogLines();
    EXPECT_EQ(CountOf(log, c.line), 1u);
    size_t refusals = 0;
    for (const auto& l : log) refusals += AfterTick(l).rfind("game event not hooked: ", 0) == 0;
    EXPECT_EQ(refusals, 1u);
    // Only the HUD cases lose the menu, since the menu is drawn from the HUD event.
    EXPECT_EQ(CountOf(log, kF11Unavailable), c.menu ? 0u : 1u);
    // The final summary line still comes last.
    EXPECT_EQ(AfterTick(log.back()).rfind("verified ", 0), 0u);
  }
}

// Events are shared globals, so a handler is added before each query. With no site in the En11
// executable the reason is "no call site"; five NOP bytes over the site give "no call at" its
// address; an intact site gives nullopt.
TEST(StartupPieces, EventRefusedLineNamesWhy) {
  {
    SyntheticGame game(Build::En11);
    game::drawingEvent.AddBefore(&app::OnDrawingFrame);
    EXPECT_EQ(app::EventRefusedLine(game::drawingEvent),
              "game event not hooked: drawing (no call site in this executable); its handlers never run");
  }
  SyntheticGame game(Build::Steam);
  game.Write(0x4A5FFE, {0x90, 0x90, 0x90, 0x90, 0x90});
  game::menuManagerEvent.AddBefore(&ui::OnMenuManagerEvent);
  EXPECT_EQ(app::EventRefusedLine(game::menuManagerEvent),
            "game event not hooked: menu manager (no call at 004A5FFE); its handlers never run");
  game::drawingEvent.AddBefore(&app::OnDrawingFrame);
  EXPECT_EQ(app::EventRefusedLine(game::drawingEvent), std::nullopt);
}

// The folders a player may install into: one whose name the narrow code page
// cannot hold, and one so deep that the log path outgrows the handlers' copy.
TEST_F(StartupTest, EveryFolderGetsItsLogAndSaysWhenTheHandlersCannotWrite) {
  // A UTF-8 folder name with non-ASCII characters.
  const std::string nonAscii = "Vice City \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xD0\x96";
  const struct {
    const char* what;
    std::vector<std::string> subfolders;
    // False when the log path no longer fits the handlers' copy, so DiagnosticLogPath stays empty.
    bool handlersWrite;
  } cases[] = {
      {"non-ASCII folder", {nonAscii}, true},
      {"log path of 259 characters", {}, true},
      {"log path of 260 characters", {}, false},
      {"deep non-ASCII folder", {std::string(120, 'a'), nonAscii, std::string(120, 'b')}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Boot(Build::Steam);
    std::string folder = folder_;
    for (const std::string& sub : c.subfolders) {
      folder += sub + "/";
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    if (c.subfolders.empty()) {
      // A last folder that brings "<folder>Quorlatine.log" to the length.
      const size_t length = c.handlersWrite ? 259 : 260;
      // With "/Quorlatine.log" 15 characters long, appending 259 - folder.size() - 15 'c's, a
      // slash and the 14-character file name brings the log path to exactly 259 (or 260).
      folder += std::string(length - folder.size() - std::strlen("/Quorlatine.log"), 'c') + "/";
      ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    }
    folder_ = folder;
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    ASSERT_EQ(app::RunPluginStartup(), StartupOutcome::Running);

    std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(AfterTick(log[0]), StartupLine("GTA VC Steam"));
    // When the handlers' copy cannot hold the path, the too-long line comes right after the
    // start-up line, and only once.
    EXPECT_EQ(AfterTick(log[1]) == app::kDiagnosticPathTooLongLine, !c.handlersWrite);
    const size_t tooLongLines = static_cast<size_t>(std::count_if(
        log.begin(), log.end(), [](const std::string& l) { return AfterTick(l) == app::kDiagnosticPathTooLongLine; }));
    EXPECT_EQ(tooLongLines, c.handlersWrite ? 0u : 1u);

    // A fault: the crash log, opened by its full path, records it either way;
    // the first-chance report reaches the log only through the handlers' copy.
    platform::ExceptionFacts fault;
    fault.code = 0xC0000005;
    platform::host::RaiseException(fault);
    const std::string text = ReadText(folder_ + "Quorlatine.log");
    // The first-chance report reaches the log only when the handlers can write to it.
    EXPECT_EQ(text.find(" EXCEPTION (first chance;") != std::string::npos, c.handlersWrite);
    // The crash log starts with "exception tick=" either way.
    EXPECT_EQ(ReadText(folder_ + "Quorlatine-crash.log").rfind("exception tick=", 0), 0u);
    EXPECT_STREQ(core::DiagnosticLogPath(),
                 c.handlersWrite ? platform::WideFromUtf8(folder_ + "Quorlatine.log").c_str() : L"");
  }
}

// A module path with no separator gives an empty folder, so the log and ini names are relative and
// resolve against the current folder. The folder is changed back before reading through folder_;
// En11 leaves two log lines.
TEST_F(StartupTest, PathWithoutSeparatorUsesTheCurrentFolder) {
  Boot(Build::En11);
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(::chdir(folder_.c_str()), 0);
  platform::host::SetOwnModulePath("Quorlatine.asi");
  app::RunPluginStartup();
  EXPECT_EQ(core::Core().PluginLog, "Quorlatine.log");
  EXPECT_EQ(core::Core().PluginIni, "Quorlatine.ini");
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(LogLines().size(), 2u);
  EXPECT_TRUE(platform::FileExists(platform::WideFromUtf8(folder_ + "Quorlatine-crash.log")));
}

}  // namespace
