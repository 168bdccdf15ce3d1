/*
 * Exercises InstallBorderedWindow on a synthetic game image: whether wndmode.ini and its keys lead
 * to a patch, how the window size and anchor are read, and how it refuses on changed code bytes,
 * unreadable pages or failed protection changes. It also checks the two five-byte jumps and the
 * trampoline those jumps leave. After an install, the tests call the wrapped RwEngineSetSubSystem
 * and SaveSettings through sim helpers and follow the mode substitution and the save-time restore.
 * Each case starts from a reset BorderedWindowState. Looping cases also restore an image snapshot
 * and use a fresh folder, because the install reads files beside the game path and writes into the
 * shared image.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display/bordered_window.h"
#include "game/code.h"
#include "platform/memory.h"
#include "tests/display/display_fixture.h"
#include "tests/support/unreadable_file.h"

using namespace display;
using display_test::DisplayFixture;

namespace {

// Entry addresses of the two wrapped functions; the install overwrites each with a jump, and the
// success status quotes both values.
constexpr uint32_t kSetSubSystem = 0x642B10;
constexpr uint32_t kSaveSettings = 0x490230;
// The menu's current mode index and the index the save writes. The selection rewrites only
// kSavedMode, and the wrapped SaveSettings may rewrite both.
constexpr uint32_t kMenuMode = 0x86968C;
constexpr uint32_t kSavedMode = 0x869690;
constexpr uint32_t kInstance = 0x7870C0;

class BorderedWindowTest : public DisplayFixture {
 protected:
  // Base SetUp supplies a fresh image and folder. The state reset follows so that no install from
  // an earlier test leaks in; then the files are placed and engine_ is registered with the
  // simulated mode list.
  void SetUp() override {
    DisplayFixture::SetUp();
    // The load-time record as a new process has it.
    BorderedWindow() = BorderedWindowState{};
    PlaceFiles();
    engine_.modes = sim::SimVideoModes();
    // The device seen in DeviceRequestAndOneSelection, 0x00B7E010, is this value plus 0x10.
    engine_.instance = 0x00B7E000;
    sim::RegisterFakeEngine(*game_, engine_);
  }
  // The game, the plug-in and their files in folder_.
  void PlaceFiles() {
    // Bind runs first so the log and INI point into folder_. wndmode.ini is looked up beside the
    // game executable path set next; an empty path gives the "no game path" refusal.
    Bind();
    platform::host::SetGameExecutablePath(folder_ + "gta-vc.exe");
    platform::host::SetOwnModulePath(folder_ + "Quorlatine.asi");
  }
  // An empty argument leaves that key unwritten. Going by the cases, a missing Border reads as 0,
  // and a missing UseWindowMode does not block the install.
  void Wndmode(const std::string& useWindowMode, const std::string& border) {
    const std::wstring ini = platform::WideFromUtf8(folder_ + "wndmode.ini");
    if (!useWindowMode.empty()) platform::IniWriteText(ini, "WINDOWMODE", "UseWindowMode", useWindowMode);
    if (!border.empty()) platform::IniWriteText(ini, "WINDOWMODE", "Border", border);
  }
  // Both slots get the same index, so before any selection they agree.
  void Modes(int32_t user) {
    game_->Write(kMenuMode, &user, 4);
    game_->Write(kSavedMode, &user, 4);
  }
  int32_t I32(uint32_t a) const { return static_cast<int32_t>(game_->ReadU32(a)); }
  std::string Status() const { return BorderedWindow().borderedWindowStatus; }
  std::string ModeStatus() const { return BorderedWindow().videoModeStatus; }
  // Installs with Border=1 and the user on mode `user`.
  void Installed(int32_t user = 3) {
    Wndmode("", "1");
    Modes(user);
    InstallBorderedWindow();
    ASSERT_TRUE(BorderedWindow().installed) << Status();
  }

  sim::FakeEngine engine_;
};

// ---- wndmode.ini and the keys ----

TEST_F(BorderedWindowTest, WndmodeDecidesWhetherToInstall) {
  // file says whether wndmode.ini is written. status is the exact status text, and a prefix of
  // "bordered window:" marks an install.
  struct Case {
    bool file;
    const char* useWindowMode;
    const char* border;
    const char* status;
    bool windowed;  // DetectWindowMode
    bool unreadable = false;  // there, but not to be read: every key at its default
  } cases[] = {
      {false, "", "", "bordered window off - no wndmode.ini (exclusive full screen)", false},
      {true, "", "", "bordered window off - wndmode.ini Border=0 (borderless kept)", true},
      {true, "0", "1", "bordered window off - wndmode.ini UseWindowMode=0", false},
      {true, "1", "0", "bordered window off - wndmode.ini Border=0 (borderless kept)", true},
      {true, "0", "1", "bordered window off - wndmode.ini Border=0 (borderless kept)", true, true},
      {true, "1", "1",
       "bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI load, wanted client "
       "1600x900",
       true},
      {true, "", "2",
       "bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI load, wanted client "
       "1600x900",
       true},
  };
  // Each case restores this unpatched image. An installed case leaves jumps at both entries that
  // would fail the next case's code check.
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    BorderedWindow() = BorderedWindowState{};
    // A fresh folder per case, so an earlier case's wndmode.ini is never found.
    folder_ = testing_support::FreshFolder();
    PlaceFiles();
    if (c.file) {
      Wndmode(c.useWindowMode, c.border);
      // An empty file still counts as there.
      platform::IniWriteText(platform::WideFromUtf8(folder_ + "wndmode.ini"), "Other", "Key", "1");
    }
    // The optional keeps the file unreadable until the end of this iteration; Made() confirms that
    // the host really blocked reading.
    std::optional<testing_support::UnreadableFile> unreadable;
    if (c.unreadable) {
      unreadable.emplace(folder_ + "wndmode.ini");
      ASSERT_TRUE(unreadable->Made());
    }
    std::string reason;
    // Windowed is expected whenever wndmode.ini exists and UseWindowMode is not 0, even with
    // Border=0. The unreadable file reads as all defaults and still counts as windowed.
    EXPECT_EQ(DetectWindowMode(reason), c.windowed) << c.status;
    InstallBorderedWindow();
    EXPECT_EQ(Status(), c.status);
    // Refusal statuses begin "bordered window off", so only a successful install matches this
    // prefix.
    const bool installed = std::string(c.status).rfind("bordered window:", 0) == 0;
    EXPECT_EQ(BorderedWindow().installed, installed);
    // A refusal must leave the image byte for byte unchanged. An install puts 0xE9, the x86 rel32
    // jmp opcode, at both entries.
    if (!installed) {
      EXPECT_EQ(image, game_->Snapshot()) << c.status;
    } else {
      EXPECT_EQ(*game_->At(kSetSubSystem), 0xE9);
      EXPECT_EQ(*game_->At(kSaveSettings), 0xE9);
    }
  }
  // No game path: nothing to look beside.
  BorderedWindow() = BorderedWindowState{};
  // With the game path cleared there is nowhere to look for wndmode.ini.
  platform::host::SetGameExecutablePath("");
  InstallBorderedWindow();
  EXPECT_EQ(Status(), "bordered window off - no game path");
}

TEST_F(BorderedWindowTest, WndmodeBesideAGameInAFolderOutsideTheCodePage) {
  // A Cyrillic folder name lies outside the ANSI code page, so the install must handle the path as
  // wide or UTF-8 text throughout.
  folder_ = testing_support::FreshFolder() + "Игры/";
  std::filesystem::create_directories(folder_);
  PlaceFiles();
  Installed();
  EXPECT_EQ(Status().rfind("bordered window: ", 0), 0u) << Status();
}

// Each size key defaults on its own when absent: 1920 with no height gives 1920x900. One
// out-of-range, negative or unparsable value sends both back to 1600x900, as 1280x479 shows.
// Accepted widths run 640..7680 and heights 480..4320.
TEST_F(BorderedWindowTest, WindowSizeAndAnchor) {
  struct Size {
    const char* width;
    const char* height;
    int32_t w, h;
  } sizes[] = {
      {"639", "900", 1600, 900},  {"640", "480", 640, 480},   {"7680", "4320", 7680, 4320},
      {"7681", "900", 1600, 900}, {"1280", "479", 1600, 900}, {"1280", "4321", 1600, 900},
      {"1920", "300", 1600, 900}, {"1280", "720", 1280, 720}, {"-1280", "720", 1600, 900},
      {"", "", 1600, 900},        {"1920", "", 1920, 900},    {"abc", "720", 1600, 900},
  };
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Size& c : sizes) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    BorderedWindow() = BorderedWindowState{};
    folder_ = testing_support::FreshFolder();
    PlaceFiles();
    // *c.width tests for an empty string; an empty string means the key is not written at all.
    if (*c.width) Ini("Display", "WindowWidth", c.width);
    if (*c.height) Ini("Display", "WindowHeight", c.height);
    Wndmode("", "1");
    InstallBorderedWindow();
    EXPECT_EQ(BorderedWindow().windowWidth, c.w) << c.width << "x" << c.height;
    EXPECT_EQ(BorderedWindow().windowHeight, c.h) << c.width << "x" << c.height;
    EXPECT_EQ(Status(),
              "bordered window: RwEngineSetSubSystem 0x642B10 and SaveSettings 0x490230 wrapped at ASI "
              "load, wanted client " +
                  std::to_string(c.w) + "x" + std::to_string(c.h));
  }
  // Only the exact lowercase names match. Changed case, a trailing space, the spelling "center"
  // and an empty string all fall back to centre.
  struct Anchor {
    const wchar_t* text;
    int32_t anchor;
  } anchors[] = {{L"topright", kAnchorTopRight},
                 {L"topleft", kAnchorTopLeft},
                 {L"bottomright", kAnchorBottomRight},
                 {L"bottomleft", kAnchorBottomLeft},
                 {L"centre", kAnchorCentre},
                 {L"TopRight", kAnchorCentre},
                 {L"", kAnchorCentre},
                 {L"topright ", kAnchorCentre},
                 {L"center", kAnchorCentre}};
  for (const Anchor& a : anchors) EXPECT_EQ(ParseWindowAnchor(a.text), a.anchor);
  // Read from the INI at install.
  BorderedWindow() = BorderedWindowState{};
  folder_ = testing_support::FreshFolder();
  PlaceFiles();
  Wndmode("", "1");
  Ini("Display", "WindowAnchor", "bottomleft");
  InstallBorderedWindow();
  EXPECT_EQ(BorderedWindow().windowAnchor, kAnchorBottomLeft);
}

// Border=0 ends the install before the size keys are read, so 1280x720 in the INI never replaces
// the 1600x900 default.
TEST_F(BorderedWindowTest, TheSizeKeysAreNotReadWhenOff) {
  Ini("Display", "WindowWidth", "1280");
  Ini("Display", "WindowHeight", "720");
  Wndmode("", "0");
  InstallBorderedWindow();
  EXPECT_EQ(BorderedWindow().windowWidth, 1600);
  EXPECT_EQ(BorderedWindow().windowHeight, 900);
}

// ---- the code check and the writes ----

TEST_F(BorderedWindowTest, AnyChangedCodeByteRefusesAndWritesNothing) {
  const std::string refused = "bordered window off - RwEngineSetSubSystem/SaveSettings are not the 1.0 EN code";
  std::vector<uint32_t> bytes;
  // One entry per byte of both stock copies: 29 for RwEngineSetSubSystem and 9 for SaveSettings,
  // 38 in all.
  for (uint32_t i = 0; i < sizeof(kStockRwEngineSetSubSystem); ++i) bytes.push_back(kSetSubSystem + i);
  for (uint32_t i = 0; i < sizeof(kStockSaveSettings); ++i) bytes.push_back(kSaveSettings + i);
  ASSERT_EQ(bytes.size(), 38u);
  Wndmode("", "1");
  for (uint32_t at : bytes) {
    BorderedWindow() = BorderedWindowState{};
    const uint8_t saved = *game_->At(at);
    // Flipping the lowest bit makes exactly this one byte differ from stock.
    game_->Write(at, {static_cast<uint8_t>(saved ^ 0x01)});
    const std::vector<uint8_t> before = game_->Snapshot();
    // Clearing the log of protection calls shows that the refusal comes before any protection
    // change.
    platform::host::ClearProtectCalls();
    InstallBorderedWindow();
    EXPECT_EQ(Status(), refused) << std::hex << at;
    EXPECT_EQ(before, game_->Snapshot()) << std::hex << at;
    EXPECT_TRUE(platform::host::ProtectCalls().empty());
    // No trampoline was allocated for a refused install.
    EXPECT_EQ(BorderedWindow().trampoline, 0u);
    // Restores the byte so the next case changes only its own byte.
    game_->Write(at, {saved});
  }
  // Memory that is not there, or a guard page, is not read.
  struct Region {
    // Each row makes the page holding one entry either reserved but uncommitted, a guard page, or
    // no-access. The code check must refuse without touching such a page.
    uint32_t page;
    uint32_t state;
    uint32_t protect;
  } regions[] = {{0x642000, platform::kMemReserve, 0},
                 {0x490000, platform::kMemReserve, 0},
                 {0x642000, platform::kMemCommit, platform::kPageExecuteRead | platform::kPageGuard},
                 {0x490000, platform::kMemCommit, platform::kPageNoAccess}};
  for (const Region& r : regions) {
    BorderedWindow() = BorderedWindowState{};
    game_->SetRegion(r.page, platform::kPageSize, r.state, r.protect);
    InstallBorderedWindow();
    EXPECT_EQ(Status(), refused);
    // Back to committed execute-read so the next row starts readable.
    game_->SetRegion(r.page, platform::kPageSize, platform::kMemCommit, platform::kPageExecuteRead);
  }
}

// The SaveSettings jump is written before the RwEngineSetSubSystem jump; failing each one in turn
// shows what stays behind.
TEST_F(BorderedWindowTest, ProtectionRefusals) {
  Wndmode("", "1");
  const std::vector<uint8_t> image = game_->Snapshot();
  // The first jump refused: nothing written.
  game_->FailProtection(kSaveSettings);
  InstallBorderedWindow();
  // Cleared at once so that the later installs in this test are not failed too.
  platform::host::ClearProtectionFailures();
  EXPECT_EQ(Status(), "bordered window off - VirtualProtect failed");
  EXPECT_EQ(image, game_->Snapshot());
  EXPECT_FALSE(BorderedWindow().installed);
  // The second refused: the SaveSettings jump stays, alone.
  BorderedWindow() = BorderedWindowState{};
  game_->FailProtection(kSetSubSystem);
  InstallBorderedWindow();
  platform::host::ClearProtectionFailures();
  EXPECT_EQ(Status(), "bordered window off - VirtualProtect failed (SaveSettings guard stays)");
  EXPECT_FALSE(BorderedWindow().installed);
  EXPECT_EQ(game::JumpDestinationOf(kSaveSettings, game_->At(kSaveSettings)), SaveSettingsHookAddress());
  // All 29 stock RwEngineSetSubSystem bytes are untouched after its jump failed.
  EXPECT_EQ(std::vector<uint8_t>(game_->At(kSetSubSystem), game_->At(kSetSubSystem) + 29),
            std::vector<uint8_t>(std::begin(kStockRwEngineSetSubSystem), std::end(kStockRwEngineSetSubSystem)));
}

TEST_F(BorderedWindowTest, WrapsAndTrampoline) {
  Wndmode("", "1");
  Modes(3);
  const std::vector<uint8_t> before = game_->Snapshot();
  InstallBorderedWindow();
  ASSERT_TRUE(BorderedWindow().installed) << Status();
  EXPECT_EQ(game::JumpDestinationOf(kSetSubSystem, game_->At(kSetSubSystem)), RwEngineSetSubSystemHookAddress());
  EXPECT_EQ(game::JumpDestinationOf(kSaveSettings, game_->At(kSaveSettings)), SaveSettingsHookAddress());
  // Exactly the two five-byte jumps changed in the image.
  const std::vector<uint8_t> after = game_->Snapshot();
  // Any changed byte outside the two five-byte jump ranges is reported with its address.
  for (size_t i = 0; i < after.size(); ++i) {
    const uint32_t at = static_cast<uint32_t>(sim::kImageBase + i);
    const bool jump =
        (at >= kSetSubSystem && at < kSetSubSystem + 5) || (at >= kSaveSettings && at < kSaveSettings + 5);
    if (!jump && before[i] != after[i]) ADD_FAILURE() << std::hex << at;
  }
  // The trampoline: the displaced bytes with the call moved, a jump back.
  const uintptr_t t = BorderedWindow().trampoline;
  ASSERT_NE(t, 0u);
  // Must fit in 32 bits, since the destinations below are worked out from a uint32_t address.
  ASSERT_LT(t, uintptr_t{1} << 32);
  const auto* code = reinterpret_cast<const uint8_t*>(t);
  // The first four of SaveSettings' nine displaced bytes are copied as they are.
  EXPECT_EQ(std::vector<uint8_t>(code, code + 4), (std::vector<uint8_t>{0x53, 0x55, 0x89, 0xCB}));
  // The displaced relative call is re-encoded at t+4 so that it still reaches 0x48E020 from its
  // new place.
  EXPECT_EQ(game::CallDestinationOf(static_cast<uint32_t>(t + 4), code + 4), 0x48E020u);
  // The jump at t+9 returns to kSaveSettings+9, the first byte after the nine displaced bytes.
  EXPECT_EQ(game::JumpDestinationOf(static_cast<uint32_t>(t + 9), code + 9), 0x490239u);
  platform::MemoryRegionInfo info;
  ASSERT_TRUE(platform::QueryMemory(t, info));
  // After writing, the trampoline page ends execute-read, not writable.
  EXPECT_EQ(info.protect, platform::kPageExecuteRead);
}

// ---- the device request and the mode substitution ----

TEST_F(BorderedWindowTest, DeviceRequestAndOneSelection) {
  Installed();
  // A zero device result makes the wrapped call return 0. The request still reaches the device
  // with request code 0x10, two null pointers and the caller's index.
  engine_.deviceResult = 0;
  EXPECT_EQ(sim::CallRwEngineSetSubSystem(*game_, 2), 0);
  ASSERT_EQ(engine_.requests.size(), 1u);
  EXPECT_EQ(engine_.requests[0].device, 0x00B7E010u);
  EXPECT_EQ(engine_.requests[0].request, 0x10);
  EXPECT_EQ(engine_.requests[0].a, nullptr);
  EXPECT_EQ(engine_.requests[0].b, nullptr);
  EXPECT_EQ(engine_.requests[0].index, 2);
  // A failed request selects nothing.
  EXPECT_FALSE(BorderedWindow().modeSelectionRan);
  EXPECT_EQ(engine_.countCalls, 0u);
  engine_.deviceResult = 7;
  // A nonzero result returns 1 and runs the selection. kSavedMode gets the chosen index 2, while
  // kMenuMode keeps the user's 3.
  EXPECT_EQ(sim::CallRwEngineSetSubSystem(*game_, 0), 1);
  EXPECT_TRUE(BorderedWindow().modeSelectionRan);
  EXPECT_TRUE(BorderedWindow().videoModeSubstituted);
  EXPECT_EQ(I32(kSavedMode), 2);
  EXPECT_EQ(I32(kMenuMode), 3);
  // Once only.
  const size_t queries = engine_.queried.size();
  Modes(3);
  EXPECT_EQ(sim::CallRwEngineSetSubSystem(*game_, 0), 1);
  // modeSelectionRan blocks a second selection: there are no new queries, kSavedMode keeps the 3
  // that Modes wrote, and the count stays at one call.
  EXPECT_EQ(engine_.queried.size(), queries);
  EXPECT_EQ(I32(kSavedMode), 3);
  EXPECT_EQ(engine_.countCalls, 1u);
}

TEST_F(BorderedWindowTest, SelectionEarlyEnds) {
  using display::VideoModeInfo;
  const std::vector<VideoModeInfo> modes = sim::SimVideoModes();
  // unreadable lists mode indices engine_ fails to read, listed tells per index whether the game's
  // list holds the mode, and noList removes the list.
  struct Case {
    const char* name;
    int32_t user;
    std::vector<VideoModeInfo> modes;
    std::vector<int32_t> unreadable;
    std::vector<bool> listed;
    bool noList;
    const char* status;
    int32_t chosen;  // -1: no substitution
  };
  // A usable user index runs 1..count-1, so 0, -3 and 4 (with four modes) all end early. A match
  // needs the wanted size at 32 bits with flag 1 or 3; flags 0 and 2 are refused. The lowest
  // readable match wins, and if it is not listed, no later match is tried.
  const std::vector<Case> cases = {
      {"index 0", 0, modes, {}, {}, false, "gta_vc.set has no usable video mode (0)", -1},
      {"negative", -3, modes, {}, {}, false, "gta_vc.set has no usable video mode (-3)", -1},
      {"index = count", 4, modes, {}, {}, false, "gta_vc.set has no usable video mode (4)", -1},
      {"unreadable", 3, modes, {3}, {}, false, "selected mode unreadable", -1},
      {"windowed",
       1,
       {{640, 480, 32, 1}, {1920, 1080, 32, 0}, {1600, 900, 32, 1}},
       {},
       {},
       false,
       "selected mode is RenderWare's windowed mode",
       -1},
      {"already the size", 2, modes, {}, {}, false, "selected mode already has the wanted size", -1},
      {"no match",
       3,
       {{640, 480, 32, 0}, {1280, 720, 32, 1}, {1600, 900, 16, 1}, {1920, 1080, 32, 1}},
       {},
       {},
       false,
       "no exclusive adapter mode 1600x900x32",
       -1},
      {"only windowed match",
       3,
       {{640, 480, 32, 0}, {1600, 900, 32, 0}, {1600, 900, 32, 2}, {1920, 1080, 32, 1}},
       {},
       {},
       false,
       "no exclusive adapter mode 1600x900x32",
       -1},
      {"not listed",
       3,
       modes,
       {},
       {true, true, false, true},
       false,
       "adapter mode 2 is not in the game's mode list",
       -1},
      {"no list", 3, modes, {}, {}, true, "adapter mode 2 is not in the game's mode list", -1},
      {"match unreadable, next one",
       3,
       {{640, 480, 32, 0}, {1600, 900, 32, 1}, {1600, 900, 32, 1}, {1920, 1080, 32, 1}},
       {1},
       {},
       false,
       "",
       2},
      {"two matches: the lower wins",
       4,
       {{640, 480, 32, 0}, {1600, 900, 32, 1}, {1600, 900, 32, 3}, {1280, 720, 32, 1}, {1920, 1080, 32, 1}},
       {},
       {},
       false,
       "",
       1},
      {"the lower not listed: no later one",
       4,
       {{640, 480, 32, 0}, {1600, 900, 32, 1}, {1600, 900, 32, 3}, {1280, 720, 32, 1}, {1920, 1080, 32, 1}},
       {},
       {true, false, true, true, true},
       false,
       "adapter mode 1 is not in the game's mode list",
       -1},
      {"plain", 3, modes, {}, {}, false, "", 2},
  };
  // Installed once; each case resets the three selection fields so the once-only guard lets the
  // selection run again.
  Installed();
  for (const Case& c : cases) {
    BorderedWindowState& s = BorderedWindow();
    s.modeSelectionRan = false;
    s.videoModeSubstituted = false;
    s.videoModeStatus[0] = '\0';
    engine_.modes = c.modes;
    engine_.unreadable = c.unreadable;
    engine_.listed = c.listed;
    engine_.noList = c.noList;
    Modes(c.user);
    EXPECT_EQ(sim::CallRwEngineSetSubSystem(*game_, 0), 1) << c.name;
    EXPECT_EQ(ModeStatus(), c.status) << c.name;
    EXPECT_EQ(s.videoModeSubstituted, c.chosen >= 0) << c.name;
    EXPECT_EQ(s.userModeIndex, c.user) << c.name;
    // Without a substitution, kSavedMode keeps the user's index.
    EXPECT_EQ(I32(kSavedMode), c.chosen >= 0 ? c.chosen : c.user) << c.name;
    if (c.chosen >= 0) {
      EXPECT_EQ(s.chosenModeIndex, c.chosen) << c.name;
      EXPECT_EQ(s.chosenMode.width, 1600);
      // userMode keeps the user's own entry, for example 1920 wide at index 3 in the plain case.
      EXPECT_EQ(s.userMode.width, c.modes[static_cast<size_t>(c.user)].width);
    }
  }
}

// ---- the settings save ----

TEST_F(BorderedWindowTest, SaveWritesTheUsersMode) {
  Installed();
  // The menu address is handed on untouched to the original SaveSettings.
  void* menu = game_->At(0x869630);
  // Without a substitution the save changes nothing.
  engine_.modes[3] = {1600, 900, 32, 1};
  sim::CallRwEngineSetSubSystem(*game_, 0);
  ASSERT_FALSE(BorderedWindow().videoModeSubstituted);
  sim::CallSaveSettings(*game_, menu);
  ASSERT_EQ(engine_.saves.size(), 1u);
  EXPECT_EQ(engine_.saves[0].menu, menu);
  EXPECT_EQ(engine_.saves[0].menuMode, 3);
  EXPECT_EQ(engine_.saves[0].savedMode, 3);

  // Each slot that holds the chosen index 2 is set back to the user's 3 before the original save
  // runs. menuPrefsRestored rises only when the menu slot held it, so it goes 1, 1, 2, 2 across
  // the rows.
  struct Case {
    int32_t menuMode, savedMode;  // before the save
    int32_t menuAfter, savedAfter;
    int32_t restored;  // the counter after
  } cases[] = {
      {2, 2, 3, 3, 1},  // both hold the chosen mode
      {3, 2, 3, 3, 1},  // only the second: not counted
      {2, 1, 3, 1, 2},  // only the first, the second changed by the user
      {1, 1, 1, 1, 2},  // the user picked another mode in the menu
  };
  // Clears the once-only guard so that the next call selects again with the plain mode list.
  BorderedWindow().modeSelectionRan = false;
  engine_.modes = sim::SimVideoModes();
  Modes(3);
  sim::CallRwEngineSetSubSystem(*game_, 0);
  ASSERT_TRUE(BorderedWindow().videoModeSubstituted);
  ASSERT_EQ(BorderedWindow().chosenModeIndex, 2);
  for (const Case& c : cases) {
    game_->Write(kMenuMode, &c.menuMode, 4);
    game_->Write(kSavedMode, &c.savedMode, 4);
    engine_.saves.clear();
    sim::CallSaveSettings(*game_, menu);
    ASSERT_EQ(engine_.saves.size(), 1u);
    EXPECT_EQ(engine_.saves[0].menuMode, c.menuAfter);
    EXPECT_EQ(engine_.saves[0].savedMode, c.savedAfter);
    EXPECT_EQ(BorderedWindow().menuPrefsRestored, c.restored);
  }
}

}  // namespace
