/*
 * Tests the bordered-window guard in two layers: the pure decisions (wanted style, whether a
 * window needs correcting, where to place it, the windowed copy of Reset parameters), then the
 * guard run against a synthetic game image and a host window stub. WindowGuardTest gives the game
 * a 1600x900 screen, a pop-up window covering a 1920x1080 monitor and a fake device. Substituted
 * writes the state mode selection leaves after swapping mode 3 for mode 2. The Reset tests publish
 * the fake device, let a frame wrap its vtable slot 14, then call Reset through the game's call
 * site and inspect what the device received, the log lines and the counters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "display/bordered_window.h"
#include "display/window_mode_guard.h"
#include "display/window_placement.h"
#include "game/call.h"
#include "platform/clock.h"
#include "platform/host/host_window.h"
#include "tests/display/display_fixture.h"

using namespace display;
using display_test::DisplayFixture;
using platform::WindowRect;
using platform::host::HostWindow;

namespace {

// Addresses in the synthetic game image; Substituted writes mode 2 into both mode fields, and
// FirstFrameReports expects kMenuMode to go back to 3 once the guard acts on the substitution.
constexpr uint32_t kMenuMode = 0x86968C;
constexpr uint32_t kSavedMode = 0x869690;
constexpr uint32_t kDevicePointer = 0x7897A8;
// Reset call site in game code; ResetGuardSteps overwrites the byte at offset 15 so the guard no
// longer recognises the site.
constexpr uint32_t kResetCall = 0x65D860;
// Handle of the fake host window that the fixture registers as the game's window.
constexpr uint32_t kWindow = 0x00C0FFEE;
constexpr uint32_t kPopup = 0x90000000;  // pop-up, visible

// ---- decisions ----

TEST(WindowGuardDecisions, WantedStyle) {
  // Each row maps an input style to what WantedWindowStyle must return; the zero row shows the
  // wanted bits are added even to an empty style, and the all-ones row shows unrelated bits
  // survive.
  struct Case {
    uint32_t style, wanted;
  } cases[] = {
      {0x90000000, 0x10CA0000},  // pop-up visible: caption, system menu, minimise box
      {0x16CF0000, 0x16CA0000},  // an overlapped window loses sizing frame and maximise box
      {0x01000000, 0x00CA0000},  // maximised removed
      {0x10CA0000, 0x10CA0000},  // already bordered
      {0xFFFFFFFF, 0x7EFAFFFF},  // every other bit kept
      {0x00000000, 0x00CA0000},
  };
  for (const Case& c : cases) EXPECT_EQ(WantedWindowStyle(c.style), c.wanted) << std::hex << c.style;
}

// The first row shows a correction is asked for before any placement, even when style, size and
// topmost all match.
TEST(WindowGuardDecisions, CorrectionNeeded) {
  const WindowRect good{0, 0, 1600, 900};
  struct Case {
    bool applied;
    uint32_t style;
    WindowRect client;
    bool topmost;
    bool needed;
  } cases[] = {
      {false, 0x10CA0000, good, false, true},  // before the first placement, always
      {true, 0x10CA0000, good, false, false},  // a correct window is left alone
      {true, 0x90CA0000, good, false, true},   // style off
      {true, 0x10CA0000, {0, 0, 1600, 901}, false, true},
      {true, 0x10CA0000, {0, 0, 1599, 900}, false, true},
      {true, 0x10CA0000, {10, 10, 1610, 910}, false, false},  // only the size counts
      {true, 0x10CA0000, good, true, true},                   // topmost
  };
  // A client 1 px off in either dimension needs correction, while a client moved by 10 px with the
  // same 1600x900 size does not, since only width and height are compared.
  for (const Case& c : cases)
    EXPECT_EQ(WindowNeedsCorrection(c.applied, c.style, c.client, 1600, 900, c.topmost), c.needed)
        << std::hex << c.style << " " << c.client.right;
}

// Worked centre case: the work area is 1920x1040, so x = (1920-1606)/2 = 157 and y = (1040-929)/2
// = 55 after truncating 55.5; right and bottom anchors use the whole remainder, 314 and 111.
TEST(WindowGuardDecisions, Placement) {
  const WindowRect monitor{0, 0, 1920, 1080};
  // Monitor and work area differ only in height, so vertical anchoring uses 1040 while horizontal
  // anchoring uses 1920.
  const WindowRect work{0, 0, 1920, 1040};
  const WindowRect popup{0, 0, 1920, 1080};
  // Applied and not covering the monitor, so its top-left corner is kept whatever the anchor.
  const WindowRect dragged{300, 120, 1906, 1049};
  const WindowRect second{1920, 0, 3840, 1080};  // a monitor to the right
  // This work area starts 40 px down, so centring on it gives 1920+157 = 2077 and 40+55 = 95.
  const WindowRect secondWork{1920, 40, 3840, 1080};
  struct Case {
    const char* name;
    bool applied;
    WindowRect window, monitor, work;
    int32_t w, h, anchor;
    int32_t x, y;
  } cases[] = {
      {"centre", false, popup, monitor, work, 1606, 929, kAnchorCentre, 157, 55},
      {"top right", false, popup, monitor, work, 1606, 929, kAnchorTopRight, 314, 0},
      {"top left", false, popup, monitor, work, 1606, 929, kAnchorTopLeft, 0, 0},
      {"bottom right", false, popup, monitor, work, 1606, 929, kAnchorBottomRight, 314, 111},
      {"bottom left", false, popup, monitor, work, 1606, 929, kAnchorBottomLeft, 0, 111},
      {"odd centre truncates", false, popup, monitor, work, 1607, 930, kAnchorCentre, 156, 55},
      {"second monitor", false, popup, second, secondWork, 1606, 929, kAnchorCentre, 2077, 95},
      {"larger than the work area: clamped", false, popup, monitor, work, 2566, 1469, kAnchorCentre, 0, 0},
      {"bottom right clamped", false, popup, monitor, work, 2566, 1469, kAnchorBottomRight, 0, 0},
      {"centre clamped on a shifted work area", false, popup, second, secondWork, 2566, 1469, kAnchorCentre, 1920, 40},
      {"dragged window kept", true, dragged, monitor, work, 1606, 929, kAnchorCentre, 300, 120},
      {"dragged window kept off its anchor", true, dragged, monitor, work, 1606, 929, kAnchorTopRight, 300, 120},
      {"covering window anchored again", true, popup, monitor, work, 1606, 929, kAnchorCentre, 157, 55},
      {"larger than the monitor anchored again",
       true,
       {-10, -10, 1930, 1090},
       monitor,
       work,
       1606,
       929,
       kAnchorBottomLeft,
       0,
       111},
  };
  // When the window is larger than the work area, each coordinate clamps to the work area's
  // origin: 0,0 on the first monitor and 1920,40 on the second, for any anchor.
  for (const Case& c : cases) {
    const WindowPosition p = PlaceBorderedWindow(c.applied, c.window, c.monitor, c.work, c.w, c.h, c.anchor);
    EXPECT_EQ(p.x, c.x) << c.name;
    EXPECT_EQ(p.y, c.y) << c.name;
  }
}

// WindowedResetParameters copies every field, forces windowed and zeroes the two full-screen
// fields; the format is replaced only when a display format was read and is nonzero, so 22 wins in
// the first row and the original 23 stays in the other two.
TEST(WindowGuardDecisions, ResetParameterCopy) {
  game::d3d8::PresentParameters full{};
  full.backBufferWidth = 1600;
  full.backBufferHeight = 900;
  full.backBufferFormat = 23;
  full.backBufferCount = 2;
  full.deviceWindow = 0xABC;
  full.windowed = 0;
  full.fullScreenRefreshRate = 75;
  full.fullScreenPresentationInterval = 0x80000000;
  struct Case {
    bool read;
    uint32_t format;
    uint32_t expected;
  } cases[] = {{true, 22, 22}, {true, 0, 23}, {false, 22, 23}};
  for (const Case& c : cases) {
    const game::d3d8::PresentParameters copy = WindowedResetParameters(full, c.read, c.format);
    EXPECT_EQ(copy.windowed, 1u);
    EXPECT_EQ(copy.fullScreenRefreshRate, 0u);
    EXPECT_EQ(copy.fullScreenPresentationInterval, 0u);
    EXPECT_EQ(copy.backBufferFormat, c.expected);
    EXPECT_EQ(copy.backBufferWidth, 1600u);
    EXPECT_EQ(copy.backBufferCount, 2u);
    EXPECT_EQ(copy.deviceWindow, 0xABCu);
  }
}

// ---- the guard on the game ----

class WindowGuardTest : public DisplayFixture {
 protected:
  // Clears the guard state and window stubs before each test, then gives the game a 1600x900
  // screen and a pop-up covering 1920x1080, so a first placement is needed.
  void SetUp() override {
    DisplayFixture::SetUp();
    BorderedWindow() = BorderedWindowState{};
    platform::host::ForgetWindows();
    platform::host::SetGameExecutablePath(folder_ + "gta-vc.exe");
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
    sim::SetScreenSize(*game_, 1600, 900);
    sim::SetGameWindowHandle(*game_, kWindow);
    HostWindow& w = platform::host::Window(kWindow);
    w.style = kPopup;
    w.rect = {0, 0, 1920, 1080};
    // Builds a fake device in the game image; the Reset tests later publish it so the guard can
    // wrap its vtable.
    sim::MakeFakeDevice(*game_, device_);
  }
  void TearDown() override {
    // Drops the window stubs so their state does not carry into the next test.
    platform::host::ForgetWindows();
    DisplayFixture::TearDown();
  }
  void Wndmode(const char* border) {
    // Writes the Border key of wndmode.ini in the test folder; tests that never call this leave
    // the file absent, which the Reset guard reports as off.
    platform::IniWriteText(platform::WideFromUtf8(folder_ + "wndmode.ini"), "WINDOWMODE", "Border", border);
  }
  // The load-time outcome of a substitution of mode 3 (1920x1080) by 2.
  void Substituted() {
    // Marks selection as run and substituted, user mode 3 at 1920x1080 replaced by mode 2 at
    // 1600x900, and puts 2 in both game mode fields, which the guard's first enforcement reports
    // and restores.
    BorderedWindowState& b = BorderedWindow();
    b.installed = true;
    std::snprintf(b.borderedWindowStatus, sizeof(b.borderedWindowStatus), "%s",
                  "bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI load, "
                  "wanted client 1600x900");
    b.modeSelectionRan = true;
    b.videoModeSubstituted = true;
    b.userModeIndex = 3;
    b.userMode = {1920, 1080, 32, 1};
    b.chosenModeIndex = 2;
    b.chosenMode = {1600, 900, 32, 1};
    game_->WriteU32(kMenuMode, 2);
    game_->WriteU32(kSavedMode, 2);
  }
  // One frame: optionally advance the host tick, then run UpdateWindowModeGuard; the Reset tests
  // rely on it to decide on and wrap the Reset slot.
  void Frame(uint32_t ms = 0) {
    if (ms) platform::host::AdvanceTickMs(ms);
    UpdateWindowModeGuard();
  }
  HostWindow& Win() { return platform::host::Window(kWindow); }
  size_t Places() const { return platform::host::PlaceCalls().size(); }
  // Reads vtable entry 14 of four-byte pointers, the Reset slot the guard wraps.
  uint32_t Slot() const { return game_->ReadU32(device_.vtable + 4 * 14); }

  sim::FakeDevice device_;
};

// Each case starts from Substituted and alters the state, then runs five checks with no time
// passing and one after 1000 ms; the expected lines show status and outcome are each logged once,
// not once per check.
TEST_F(WindowGuardTest, FirstFrameReports) {
  struct Case {
    const char* name;
    void (*arrange)(BorderedWindowState&, sim::SyntheticGame&);
    std::vector<std::string> lines;
    bool touched;  // the window was placed
  };
  const std::string status =
      "Window mode guard: bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI "
      "load, wanted client 1600x900";
  const std::vector<Case> cases = {
      {"selection never ran",
       [](BorderedWindowState& b, sim::SyntheticGame&) {
         b.modeSelectionRan = false;
         b.videoModeSubstituted = false;
       },
       {status, "Window mode guard: bordered window off - RwEngineSetSubSystem ran before the ASI patch"},
       false},
      {"not substituted",
       [](BorderedWindowState& b, sim::SyntheticGame&) {
         b.videoModeSubstituted = false;
         b.userModeIndex = 2;
         b.userMode = {1600, 900, 32, 1};
         std::snprintf(b.videoModeStatus, sizeof(b.videoModeStatus), "%s", "selected mode already has the wanted size");
       },
       {status,
        "Window mode guard: bordered window off - selected mode already has the wanted size (selected mode 2 is "
        "1600x900x32 flags=1)"},
       false},
      {"replaced",
       [](BorderedWindowState&, sim::SyntheticGame&) {},
       {status,
        "Window mode guard: video mode 3 (1920x1080x32) replaced by 2 (1600x900x32) for this session only, RsGlobal "
        "1600x900; gta_vc.set keeps mode 3 (menu prefs restored 1)",
        "Window mode guard: bordered window #1 style 0x90000000 -> 0x10CA0000, window 157,55 1606x929, client "
        "1600x900 (wanted 1600x900)"},
       true},
      {"RsGlobal not the wanted size",
       [](BorderedWindowState&, sim::SyntheticGame& g) { sim::SetScreenSize(g, 1920, 1080); },
       {status,
        "Window mode guard: bordered window off - mode 2 chosen but RsGlobal is 1920x1080 (vcmp-game.dll did not "
        "take it); gta_vc.set keeps mode 3"},
       false},
  };
  // Restart and reset the state per case so earlier placements and log lines do not leak into the
  // next case.
  for (const Case& c : cases) {
    Restart();
    BorderedWindow() = BorderedWindowState{};
    platform::host::ForgetWindows();
    Win().style = kPopup;
    Win().rect = {0, 0, 1920, 1080};
    sim::SetScreenSize(*game_, 1600, 900);
    Substituted();
    c.arrange(BorderedWindow(), *game_);
    for (int i = 0; i < 5; ++i) EnforceBorderedWindow();
    platform::host::AdvanceTickMs(1000);
    EnforceBorderedWindow();
    EXPECT_EQ(LogWith("Window mode guard"), c.lines) << c.name;
    EXPECT_EQ(Places() > 0, c.touched) << c.name;
    // The menu's fields are put back as the save does, once substituted.
    const bool restored = c.touched || std::string(c.name) == "RsGlobal not the wanted size";
    EXPECT_EQ(game_->ReadU32(kMenuMode), restored ? 3u : 2u) << c.name;
  }
}

// Without installed set, only the status string is logged, once over two checks, and the window is
// never placed.
TEST_F(WindowGuardTest, NotInstalledReportsTheStatusAlone) {
  std::snprintf(BorderedWindow().borderedWindowStatus, kStatusCapacity, "%s",
                "bordered window off - no wndmode.ini (exclusive full screen)");
  EnforceBorderedWindow();
  EnforceBorderedWindow();
  EXPECT_EQ(
      LogWith("Window mode guard"),
      std::vector<std::string>{"Window mode guard: bordered window off - no wndmode.ini (exclusive full screen)"});
  EXPECT_EQ(Places(), 0u);
}

// The first enforcement places the window at the centre from the Placement test (157,55) with the
// 1606x929 outer size, without activating or changing z-order, and writes the wanted style.
TEST_F(WindowGuardTest, PlacesTheWindowAndLeavesACorrectOneAlone) {
  Substituted();
  EnforceBorderedWindow();
  ASSERT_EQ(Places(), 1u);
  const platform::host::PlaceCall p = platform::host::PlaceCalls()[0];
  EXPECT_EQ(p.x, 157);
  EXPECT_EQ(p.y, 55);
  EXPECT_EQ(p.width, 1606);
  EXPECT_EQ(p.height, 929);
  EXPECT_EQ(p.flags, platform::kPlaceNoActivate | platform::kPlaceFrameChanged | platform::kPlaceNoZOrder);
  EXPECT_EQ(Win().style, 0x10CA0000u);
  EXPECT_EQ(LogWith("Window mode guard: bordered window #"),
            std::vector<std::string>{"Window mode guard: bordered window #1 style 0x90000000 -> 0x10CA0000, window "
                                     "157,55 1606x929, client 1600x900 (wanted 1600x900)"});
  // Every 250 ms a check; a correct window is never touched again.
  for (int i = 0; i < 40; ++i) {
    platform::host::AdvanceTickMs(100);
    EnforceBorderedWindow();
  }
  // After 4000 ms in 100 ms steps the count is still one: a matching window is not touched again.
  EXPECT_EQ(Places(), 1u);
  EXPECT_EQ(platform::host::StyleWrites(), 1u);
  // Another module resizes it: within 250 ms of the last check nothing; then
  // the size comes back, where the window is.
  Win().rect = {200, 100, 1006, 629};
  // 100 ms after the last check is under 250 ms, so the change is unseen; 150 ms more reaches 250
  // and the size is restored at the dragged position 200,100, since the window no longer covers
  // the monitor.
  platform::host::AdvanceTickMs(100);
  EnforceBorderedWindow();
  EXPECT_EQ(Places(), 1u);
  platform::host::AdvanceTickMs(150);
  EnforceBorderedWindow();
  ASSERT_EQ(Places(), 2u);
  EXPECT_EQ(platform::host::PlaceCalls()[1].x, 200);
  EXPECT_EQ(platform::host::PlaceCalls()[1].y, 100);
  EXPECT_EQ(platform::host::PlaceCalls()[1].width, 1606);
  // Made to cover the monitor again: anchored again.
  Win().rect = {0, 0, 1920, 1080};
  // Covering the monitor again means the window is anchored afresh, so x returns to 157.
  platform::host::AdvanceTickMs(300);
  EnforceBorderedWindow();
  ASSERT_EQ(Places(), 3u);
  EXPECT_EQ(platform::host::PlaceCalls()[2].x, 157);
  // Topmost: removed, and the placement changes the z-order.
  Win().exStyle |= platform::kExStyleTopmost;
  platform::host::AdvanceTickMs(300);
  EnforceBorderedWindow();
  ASSERT_EQ(Places(), 4u);
  // With topmost set, kPlaceNoZOrder is dropped so the placement itself changes the z-order; the
  // log shows identical styles with a topmost note.
  EXPECT_EQ(platform::host::PlaceCalls()[3].flags, platform::kPlaceNoActivate | platform::kPlaceFrameChanged);
  EXPECT_EQ(LogWith("Window mode guard: bordered window #4").front(),
            "Window mode guard: bordered window #4 style 0x10CA0000 -> 0x10CA0000 (topmost removed), window 157,55 "
            "1606x929, client 1600x900 (wanted 1600x900)");
}

// Each case makes the window or the game's platform record unusable; three checks must neither
// place nor write a style, and once restored the very next check places it with no tick advance.
TEST_F(WindowGuardTest, SkipsAMissingMinimisedOrUnreadableWindow) {
  struct Case {
    const char* name;
    void (*arrange)(sim::SyntheticGame&);
  } cases[] = {
      {"no platform record",
       [](sim::SyntheticGame& g) { g.WriteU32(0x9B48D8 + offsetof(RsGlobalType, platformState), 0); }},
      {"unreadable record",
       [](sim::SyntheticGame& g) { g.WriteU32(0x9B48D8 + offsetof(RsGlobalType, platformState), 0x00001000); }},
      {"no window", [](sim::SyntheticGame&) { platform::host::Window(kWindow).exists = false; }},
      {"minimised", [](sim::SyntheticGame&) { platform::host::Window(kWindow).minimized = true; }},
      {"styles unreadable", [](sim::SyntheticGame&) { platform::host::Window(kWindow).stylesReadable = false; }},
  };
  for (const Case& c : cases) {
    Restart();
    platform::host::ForgetWindows();
    Win().style = kPopup;
    Win().rect = {0, 0, 1920, 1080};
    sim::SetGameWindowHandle(*game_, kWindow);
    Substituted();
    c.arrange(*game_);
    for (int i = 0; i < 3; ++i) EnforceBorderedWindow();
    EXPECT_EQ(Places(), 0u) << c.name;
    EXPECT_EQ(platform::host::StyleWrites(), 0u) << c.name;
    // Back to normal: placed on the next frame, with no wait.
    platform::host::Window(kWindow) = HostWindow{};
    Win().style = kPopup;
    Win().rect = {0, 0, 1920, 1080};
    sim::SetGameWindowHandle(*game_, kWindow);
    EnforceBorderedWindow();
    EXPECT_EQ(Places(), 1u) << c.name;
  }
}

// Undoing the style before each 250 ms check forces a placement every time; placements count to 25
// while the log stops at 20 lines.
TEST_F(WindowGuardTest, PlacementLinesStopAtTwenty) {
  Substituted();
  for (int i = 0; i < 25; ++i) {
    Win().style = kPopup;  // another module undoes the style each time
    platform::host::AdvanceTickMs(250);
    EnforceBorderedWindow();
  }
  EXPECT_EQ(Places(), 25u);
  EXPECT_EQ(LogWith("Window mode guard: bordered window #").size(), 20u);
  EXPECT_EQ(Display().guard.placements, 25);
}

// ---- the Reset guard ----

TEST_F(WindowGuardTest, ResetGuardSteps) {
  // Each case sets wndmode.ini and a fault, runs three frames with no device, publishes it and
  // runs two more; exactly one on or off line must appear, and when wrapped, slot 14 must hold
  // DeviceResetHook.
  struct Case {
    const char* name;
    const char* border;  // null: no wndmode.ini
    void (*arrange)(sim::SyntheticGame&, sim::FakeDevice&);
    std::string line;  // "": wrapped
  };
  const std::vector<Case> cases = {
      {"no wndmode.ini", nullptr, [](sim::SyntheticGame&, sim::FakeDevice&) {},
       "Window mode guard: off - no wndmode.ini (exclusive full screen)"},
      {"borderless still wraps", "0", [](sim::SyntheticGame&, sim::FakeDevice&) {}, ""},
      {"bordered", "1", [](sim::SyntheticGame&, sim::FakeDevice&) {}, ""},
      {"wrong call site", "1", [](sim::SyntheticGame& g, sim::FakeDevice&) { g.Write(kResetCall + 15, {0x3C}); },
       "Window mode guard: off - RenderWare Reset call site not the 1.0 EN code"},
      {"call site unreadable", "1", [](sim::SyntheticGame& g, sim::FakeDevice&) { g.Uncommit(0x65D000, 0x1000); },
       "Window mode guard: off - RenderWare Reset call site not the 1.0 EN code"},
      {"vtable unreadable", "1",
       [](sim::SyntheticGame&, sim::FakeDevice& d) { *reinterpret_cast<uint32_t*>(uintptr_t{d.device}) = 0x1000; },
       "Window mode guard: off - device vtable unreadable"},
      {"protection refused", "1",
       [](sim::SyntheticGame&, sim::FakeDevice& d) { platform::host::FailProtectionAt(d.vtable + 4 * 14); },
       "Window mode guard: off - VirtualProtect failed"},
  };
  // The image is snapshotted once so each case can undo the code byte write, the uncommitted page
  // or the vtable change made by the case before it.
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    // The region is also set back to committed execute-read, since the unreadable case uncommits
    // it.
    game_->SetRegion(0x65D000, 0x1000, platform::kMemCommit, platform::kPageExecuteRead);
    Restart();
    platform::host::SetGameExecutablePath(folder_ + "gta-vc.exe");
    sim::FakeDevice device;
    sim::MakeFakeDevice(*game_, device);
    if (c.border) Wndmode(c.border);
    c.arrange(*game_, device);
    // Undecided while the game has no device (unless already off).
    for (int i = 0; i < 3; ++i) Frame();
    sim::PublishDevice(*game_, device);
    Frame();
    Frame();
    // Cleared so a protection failure injected for this case's slot cannot affect the next case.
    platform::host::ClearProtectionFailures();
    // The prefix "Window mode guard: o" matches both the on and the off lines, so size one means
    // exactly one decision was reported.
    const std::vector<std::string> lines = LogWith("Window mode guard: o");
    const bool wrapped = c.line.empty();
    ASSERT_EQ(lines.size(), 1u) << c.name;
    if (wrapped) {
      EXPECT_EQ(lines[0], "Window mode guard: on - device " + core::FormatHex32(device.device) + " vtable " +
                              core::FormatHex32(device.vtable) + " (unmapped) Reset slot wrapped, previous " +
                              core::FormatHex32(device.reset) +
                              " (unmapped); full-screen Reset requests reach WndMode already windowed")
          << c.name;
      EXPECT_EQ(game_->ReadU32(device.vtable + 4 * 14), game::CodeAddress(&DeviceResetHook)) << c.name;
    } else {
      EXPECT_EQ(lines[0], c.line) << c.name;
      // The slot is only checked while the device still points to its vtable; the
      // vtable-unreadable case redirects that pointer.
      if (*reinterpret_cast<uint32_t*>(uintptr_t{device.device}) == device.vtable) {
        EXPECT_EQ(game_->ReadU32(device.vtable + 4 * 14), device.reset) << c.name;
      }
    }
  }
}

// Wraps the slot, then calls Reset through the game's own call site: windowed requests pass
// through untouched and uncounted, and full-screen ones reach the device as windowed copies.
TEST_F(WindowGuardTest, ResetThroughTheGamesCall) {
  Wndmode("1");
  sim::PublishDevice(*game_, device_);
  Frame();
  ASSERT_EQ(Slot(), game::CodeAddress(&DeviceResetHook));
  // Windowed or without parameters: passed through, not counted.
  game::d3d8::PresentParameters windowed = sim::FullScreenParameters(1600, 900);
  windowed.windowed = 1;
  device_.resetResult = 0x1234;
  EXPECT_EQ(sim::CallGameReset(*game_, windowed), 0x1234);
  ASSERT_EQ(device_.resets.size(), 1u);
  EXPECT_EQ(std::memcmp(&device_.resets[0], &windowed, sizeof(windowed)), 0);
  // Calling the hook directly with a null parameter pointer also passes through and returns the
  // device's result.
  EXPECT_EQ(DeviceResetHook(reinterpret_cast<void*>(uintptr_t{device_.device}), nullptr), 0x1234);
  EXPECT_EQ(device_.getDisplayModeCalls, 0u);
  EXPECT_EQ(Display().guard.wrappedResets, 0);

  // Full screen: the display's format, or the requested one.
  struct Case {
    int32_t displayResult;
    uint32_t displayFormat;
    uint32_t format;
  } cases[] = {{0, 22, 22}, {-2005530516, 22, 23}, {0, 0, 23}};
  device_.resets.clear();
  device_.resetResult = static_cast<int32_t>(0x88760868u);  // device lost
  for (const Case& c : cases) {
    device_.displayResult = c.displayResult;
    device_.displayFormat = c.displayFormat;
    const game::d3d8::PresentParameters full = sim::FullScreenParameters(1600, 900);
    EXPECT_EQ(sim::CallGameReset(*game_, full), static_cast<int32_t>(0x88760868u));
    game::d3d8::PresentParameters game;
    // The game's own parameter record is read back to show the hook changes a copy, not the
    // caller's struct.
    std::memcpy(&game, game_->At(0xA0FD04), sizeof(game));
    EXPECT_EQ(std::memcmp(&game, &full, sizeof(full)), 0);  // the caller's record unchanged
    const game::d3d8::PresentParameters& passed = device_.resets.back();
    EXPECT_EQ(passed.windowed, 1u);
    EXPECT_EQ(passed.backBufferFormat, c.format);
    EXPECT_EQ(passed.fullScreenRefreshRate, 0u);
    EXPECT_EQ(passed.fullScreenPresentationInterval, 0u);
    EXPECT_EQ(passed.backBufferWidth, 1600u);
    // The wrapped call still reaches the same device object.
    EXPECT_EQ(device_.resetDevices.back(), device_.device);
  }
  EXPECT_EQ(LogWith("Window mode guard: device Reset"),
            (std::vector<std::string>{
                "Window mode guard: device Reset #1 passed on as windowed 1600x900 format=22 (WndMode re-subclass "
                "skipped) -> 0x88760868",
                "Window mode guard: device Reset #2 passed on as windowed 1600x900 format=23 (WndMode re-subclass "
                "skipped) -> 0x88760868",
                "Window mode guard: device Reset #3 passed on as windowed 1600x900 format=23 (WndMode re-subclass "
                "skipped) -> 0x88760868"}));
  // The cap: counted on, logged no more.
  for (int i = 0; i < 30; ++i) sim::CallGameReset(*game_, sim::FullScreenParameters(1600, 900));
  // 3 counted resets plus 30 more gives 33, while the log keeps only the first 20 lines.
  EXPECT_EQ(Display().guard.wrappedResets, 33);
  EXPECT_EQ(LogWith("Window mode guard: device Reset").size(), 20u);
}

// After wrapping, another module's pointer is written into slot 14; over five frames the guard
// logs the replacement once and does not put its hook back.
TEST_F(WindowGuardTest, ASlotReplacedLaterIsReportedOnceAndLeft) {
  Wndmode("1");
  sim::PublishDevice(*game_, device_);
  Frame();
  ASSERT_EQ(Slot(), game::CodeAddress(&DeviceResetHook));
  Frame();
  EXPECT_TRUE(LogWith("Window mode guard: Reset slot").empty());
  *reinterpret_cast<uint32_t*>(uintptr_t{device_.vtable} + 4 * 14) = 0x00B80010;  // another module's hook
  for (int i = 0; i < 5; ++i) Frame();
  EXPECT_EQ(LogWith("Window mode guard: Reset slot"),
            std::vector<std::string>{"Window mode guard: Reset slot was replaced afterwards by unmapped (guard still "
                                     "runs if that hook calls the previous one)"});
  EXPECT_EQ(Slot(), 0x00B80010u);
}

}  // namespace
