/*
 * Unit checks for the hotkey edge detector, the scan of the classic hotkey table and the fixed
 * order of its actions. Further checks cover the key-layout choice that follows a loaded module
 * and the plan for muting and restoring the game's music. A last check covers the copy into the
 * game's 16-bit text. The layout test changes process-wide state through Core() and Ui() and the
 * host's tick and module list. It puts the layout and log path back at the end so that later tests
 * start from the defaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beat/game_music_mute.h"
#include "core/log.h"
#include "core/state.h"
#include "platform/host/host_platform.h"
#include "platform/host/system_host.h"
#include "tests/support/plugin_state.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"
#include "ui/key_layout.h"
#include "ui/state.h"

using namespace beat;
using namespace core;
using namespace ui;

namespace {

using platform::KeyReading;

// As these cases fix it, a press is reported when a reading's second flag is set and the previous
// reading was not down. The first reading in a record never counts.
TEST(HotkeyEdge, PressesFromReadings) {
  struct Case {
    const char* what;
    std::vector<KeyReading> readings;  // one per frame
    std::vector<bool> edges;
  } cases[] = {
      {"the first reading is never a press", {{true, true}, {true, false}}, {false, false}},
      {"down after up", {{false, false}, {true, true}}, {false, true}},
      {"held: one press", {{false, false}, {true, true}, {true, false}, {true, false}}, {false, true, false, false}},
      {"released and pressed again", {{false, false}, {true, true}, {false, false}, {true, true}},
       {false, true, false, true}},
      {"a tap between two readings", {{false, false}, {false, true}, {false, false}}, {false, true, false}},
      {"a tap while held is not a second press", {{false, false}, {true, true}, {true, true}}, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh record for each case, so its first reading is the one that never counts.
    ui::HotkeyEdge edge;
    std::vector<bool> got;
    for (const KeyReading& r : c.readings) got.push_back(ui::TakeKeyEdge(edge, r));
    EXPECT_EQ(got, c.edges);
  }
}

// The first scan, with all readings up, starts each record. Only then can the second scan report
// presses. Keys not found in kClassicHotkeys are ignored.
HotkeyScan ScanClassic(std::vector<int> keys, bool allowed) {
  HotkeyEdge edges[kClassicHotkeyCount];
  KeyReading readings[kClassicHotkeyCount] = {};
  ScanHotkeys(kClassicHotkeys, edges, readings, allowed);  // starts every record
  for (size_t i = 0; i < kClassicHotkeyCount; ++i)
    for (int k : keys)
      if (kClassicHotkeys[i].virtualKey == k) readings[i] = {true, true};
  return ScanHotkeys(kClassicHotkeys, edges, readings, allowed);
}

// blocked is set only when a key would have pressed on a disallowed frame. With no keys down it
// stays false even when not allowed.
TEST(HotkeyScan, BlockedFramesPressNothing) {
  ui::HotkeyScan blocked = ScanClassic({0x75, 0x21}, false);
  EXPECT_TRUE(blocked.blocked);
  for (bool p : blocked.pressed) EXPECT_FALSE(p);
  ui::HotkeyScan allowed = ScanClassic({0x75, 0x21}, true);
  EXPECT_FALSE(allowed.blocked);
  EXPECT_TRUE(allowed.Pressed(ui::HotkeyAction::ToggleBounce));
  EXPECT_TRUE(allowed.Pressed(ui::HotkeyAction::TempoUp));
  EXPECT_FALSE(ScanClassic({}, false).blocked);
}

// The list order comes from OrderHotkeyActions, not from the order of the keys. With all keys
// down, the 14 keys give 10 actions. The down actions drop out when their up counterparts are also
// pressed.
TEST(HotkeyScan, ActionsRunInTheirFixedOrder) {
  using A = HotkeyAction;
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<A> order;
  } cases[] = {
      {"every classic key",
       {0x75, 0x76, 0x21, 0x22, 0x24, 0x23, 0x77, 0x78, 0x79, 0x7A, 0x74, 0x73, 0x72, 0x71},
       {A::DjMode, A::StreetObjects, A::Buildings, A::Vegetation, A::ToggleBounce, A::Reload, A::TempoUp,
        A::AmplitudeUp, A::OtherVehicles, A::AllPeople}},
      {"down keys alone", {0x22, 0x23}, {A::TempoDown, A::AmplitudeDown}},
      {"F11 and the beat mark are not in the list", {0x7A, 0x78}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const HotkeyActionList list = OrderHotkeyActions(ScanClassic(c.keys, true));
    EXPECT_EQ(std::vector<A>(list.actions, list.actions + list.count), c.order);
  }
  // The beat mark still registers as pressed even though it never enters the ordered list.
  EXPECT_TRUE(ScanClassic({0x78}, true).Pressed(A::BeatMark));
}

// In Auto mode the layout follows the presence of the module. The module is looked for at most
// once per second of the host tick. Once found, the answer stays for the run.
TEST(KeyLayoutChoice, AutoFollowsVcmpOnceFound) {
  const std::string folder = testing_support::FreshFolder();
  core::Core().PluginLog = folder + "Quorlatine.log";
  // A fixed clock makes the one-second window exact: the recheck comes at 100999 + 1 ms, not
  // earlier.
  platform::host::SetTickMs(100000);

  ui::Ui().KeyLayout = ui::kKeyLayoutClassic;
  EXPECT_FALSE(ui::UsesMalibuKeyLayout());
  ui::Ui().KeyLayout = ui::kKeyLayoutMalibu;
  EXPECT_TRUE(ui::UsesMalibuKeyLayout());

  ui::Ui().KeyLayout = ui::kKeyLayoutAuto;
  EXPECT_FALSE(ui::UsesMalibuKeyLayout());
  platform::host::RegisterLoadedModule(L"VCMP-Game.DLL", 0x10000000);
  platform::host::AdvanceTickMs(999);
  EXPECT_FALSE(ui::UsesMalibuKeyLayout());  // looked again only once a second
  platform::host::AdvanceTickMs(1);
  EXPECT_TRUE(ui::UsesMalibuKeyLayout());
  platform::host::ForgetLoadedModule(L"VCMP-Game.DLL");
  EXPECT_TRUE(ui::UsesMalibuKeyLayout());  // found once, kept for the run
  ui::Ui().KeyLayout = ui::kKeyLayoutClassic;
  EXPECT_FALSE(ui::UsesMalibuKeyLayout());

  const auto lines = testing_support::Lines(testing_support::ReadText(core::Core().PluginLog));
  // Detection writes a single log line, however often the layout is asked for or switched.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testing_support::AfterTick(lines[0]),
            "VC:MP detected: Malibu key layout (F4 bounce, F10 beat mark, F11 Quorlatine menu, F12 dance)");
  ui::Ui().KeyLayout = ui::kKeyLayoutAuto;
  core::Core().PluginLog.clear();
}

// No call is made without a verified setter, or when the wanted state already matches. Muting sets
// volume 0. Restoring uses the preference capped at 127, so 128 and 255 both give 127. A log line
// appears only when the state changes.
TEST(GameMusicMutePlan, CallsAndLines) {
  struct Case {
    bool verified, muted, want;
    uint8_t preference;
    int volume;  // -1: no call
    bool mutedAfter;
    const char* line;
  } cases[] = {
      {false, false, true, 100, -1, false, nullptr},
      {true, false, false, 100, -1, false, nullptr},
      {true, false, true, 100, 0, true, "Club/DJ: GTA music muted; SFX unchanged"},
      {true, true, true, 100, 0, true, nullptr},
      {true, true, false, 100, 100, false, "GTA music restored to menu preference"},
      {true, true, false, 127, 127, false, "GTA music restored to menu preference"},
      {true, true, false, 128, 127, false, "GTA music restored to menu preference"},
      {true, true, false, 255, 127, false, "GTA music restored to menu preference"},
  };
  for (const Case& c : cases) {
    const GameMusicMuteStep s = PlanGameMusicMute(c.verified, c.muted, c.want, c.preference);
    EXPECT_EQ(s.volume ? int(*s.volume) : -1, c.volume);
    EXPECT_EQ(s.muted, c.mutedAfter);
    EXPECT_STREQ(s.logLine ? s.logLine : "", c.line ? c.line : "");
  }
  // The two builds differ only in the object operand.
  const auto steam = beat::MusicVolumeSetterBytes(false), retail = beat::MusicVolumeSetterBytes(true);
  // The two byte sequences differ at offsets 21 and 22 only. The two checks after this fix one
  // byte of each build.
  for (size_t i = 0; i < steam.size(); ++i) EXPECT_EQ(steam[i] != retail[i], i == 21 || i == 22) << i;
  EXPECT_EQ(steam[21], 0x20);
  EXPECT_EQ(retail[22], 0xD7);
}

// ToGameWideText copies at most size − 1 characters and terminates the output. For example, ten
// characters into 8 slots give 7. It returns the count copied, and null input gives an empty
// string. A non-ASCII character keeps its code.
TEST(HelpText, GameWideCharacters) {
  char16_t out[8];
  EXPECT_EQ(ui::ToGameWideText(L"abc", out, 8), 3u);
  EXPECT_EQ(std::u16string(out), u"abc");
  EXPECT_EQ(ui::ToGameWideText(L"abcdefghij", out, 8), 7u);
  EXPECT_EQ(std::u16string(out), u"abcdefg");
  EXPECT_EQ(ui::ToGameWideText(nullptr, out, 8), 0u);
  EXPECT_EQ(out[0], u'\0');
  const wchar_t accented[] = {L'\u00e9', 0};
  EXPECT_EQ(ui::ToGameWideText(accented, out, 8), 1u);
  EXPECT_EQ(out[0], u'\u00e9');
  EXPECT_EQ(ui::ToGameWideText(L"abc", out, 0), 0u);
}

}  // namespace
