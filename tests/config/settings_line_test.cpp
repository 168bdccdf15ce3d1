/*
 * Checks the one-line settings summary and how single settings are written back to the INI.
 * FormatSettingsLine turns a reason and a BounceSettings into text. LogSettingsLine writes that
 * line to the plug-in log, using the settings held in beat::Beat(). WriteSettingValue,
 * WriteConfigText and WriteConfigSwitch each edit one key, and LoadConfig reads them back into
 * beat::Beat(). Each test works in its own TempPluginFolder, and the round-trip test calls
 * LoadConfig after every write.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/config.h"
#include "beat/beat_mark.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "tests/config/temp_folder.h"
#include "ui/settings_line.h"

using namespace app;
using namespace beat;
using namespace ui;

namespace {

TEST(SettingsLine, Format) {
  beat::BounceSettings s;
  // A default BounceSettings gives the baseline text for every field, with the amplitude printed
  // to three decimals.
  EXPECT_EQ(ui::FormatSettingsLine("config loaded", s),
            "config loaded cars=1 other=1 people=0 plants=0 bpm=135 amplitude=0.200 easing=1");
  s.Enabled = false;
  s.OtherVehicles = false;
  s.AllPeople = true;
  s.Vegetation = true;
  s.BPM = 122.5;  // "%.0f" rounds half to even on every C library
  s.Amplitude = 0.0125;
  s.Easing = 3;
  EXPECT_EQ(ui::FormatSettingsLine("amplitude changed", s),
            "amplitude changed cars=0 other=0 people=1 plants=1 bpm=122 amplitude=0.013 easing=3");
  s.BPM = 123.5;
  // 123.5 rounds up to 124 where 122.5 rounded down to 122, so the two cases together show that
  // halves go to the even neighbour.
  EXPECT_NE(ui::FormatSettingsLine("x", s).find(" bpm=124 "), std::string::npos);
  // The line is cut to the 160-byte buffer.
  std::string longReason(200, 'r');
  // The 200-byte reason alone fills the buffer: 159 bytes stay before the terminator, and none of
  // the settings fit.
  EXPECT_EQ(ui::FormatSettingsLine(longReason.c_str(), s), std::string(159, 'r'));
}

TEST(SettingsLine, LogsWithTheActiveSettings) {
  TempPluginFolder folder;
  // LogSettingsLine takes its settings from beat::Beat(), so the test resets them there before
  // changing only the tempo.
  beat::Beat().PluginBounceSettings = beat::BounceSettings{};
  beat::Beat().PluginBounceSettings.BPM = 140;
  ui::LogSettingsLine("manual tempo changed; beat map disabled");
  std::string log = folder.ReadLog();
  EXPECT_NE(log.find(" manual tempo changed; beat map disabled cars=1 other=1 people=0 plants=0 bpm=140 "
                     "amplitude=0.200 easing=1\r\n"),
            std::string::npos)
      << log;
}

// A value written by the write-back rules and read again gives the same
// setting, and the rest of the user's file keeps every byte.
TEST(SettingsWriteBack, RoundTripKeepsTheUsersFile) {
  TempPluginFolder folder;
  const std::string user =
      "; my settings\r\n"
      "[Quorlatine]\r\n"
      "BPM=128 ; tempo of my set\r\n"
      "Amplitude = 0.1\r\n"
      "MyOwnKey=hello\r\n"
      "\r\n"
      "# another comment\n"
      "[DJClock]\r\n"
      "Enabled=0\r\n"
      "OffsetMs=12.5\r\n"
      "[Other]\r\n"
      "Amplitude=9\r\n";
  folder.WriteIni(user);
  app::LoadConfig(true);
  EXPECT_EQ(beat::Beat().PluginBounceSettings.BPM, 135.0);  // "128 ; tempo..." is not a number

  // Stepped amplitudes, tempi and the offsets written and read back.
  const double amplitudes[] = {0.0, 0.025, 0.2 + 0.025, 0.475, 0.75};
  for (double a : amplitudes) {
    ui::WriteSettingValue("Amplitude", a);
    app::LoadConfig(true);
    // Comparing the four-decimal text as well as the value shows that each stepped amplitude
    // survives its written form.
    EXPECT_EQ(beat::FormatFixed(beat::Beat().PluginBounceSettings.Amplitude, 4), beat::FormatFixed(a, 4));
    EXPECT_NEAR(beat::Beat().PluginBounceSettings.Amplitude, a, 1e-12);
  }
  for (double bpm : {20.0, 135.0, 300.0}) {
    ui::WriteSettingValue("BPM", bpm);
    app::LoadConfig(true);
    EXPECT_EQ(beat::Beat().PluginBounceSettings.BPM, bpm);
  }
  ui::WriteSettingValue("MusicSyncOffsetMs", -240.0);
  ui::WriteSettingValue("MusicFirstBeatMs", 1740.123456);
  ASSERT_TRUE(core::WriteConfigText("DJClock", "OffsetMs", beat::FormatFixed(-4999.875, 3)));
  app::LoadConfig(true);
  EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicSyncOffsetMs, -240.0);
  // Written with four decimals, 1740.123456 comes back as 1740.1235.
  EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicFirstBeatMs, 1740.1235);
  EXPECT_EQ(beat::Beat().PluginBeatSettings.DjClockOffsetMs, -4999.875);

  // Switches: [Quorlatine] ones as "%.4f" of 0 or 1, the others as "1" or "0".
  for (bool on : {true, false}) {
    ui::WriteSettingValue("Vegetation", on ? 1.0 : 0.0);
    ui::WriteSettingValue("MusicUseBeatMap", on ? 1.0 : 0.0);
    ASSERT_TRUE(core::WriteConfigSwitch("DJClock", "Enabled", on));
    ASSERT_TRUE(core::WriteConfigSwitch("Club", "DebugDanceLabels", on));
    app::LoadConfig(false);
    EXPECT_EQ(beat::Beat().PluginBounceSettings.Vegetation, on);
    EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicUseBeatMap, on);
    // DjMode follows the DJClock Enabled switch.
    EXPECT_EQ(beat::Beat().DjMode, on);
  }

  // The rewrite drops the inline comment and the spaces around '=', keeps unknown keys and other
  // sections byte for byte, leaves [Other]'s Amplitude untouched, and adds the missing [Club]
  // section at the end.
  std::string expected =
      "; my settings\r\n"
      "[Quorlatine]\r\n"
      "BPM=300.0000\r\n"
      "Amplitude=0.7500\r\n"
      "MyOwnKey=hello\r\n"
      "\r\n"
      "# another comment\n"  // the section's last line: new keys follow it
      "MusicSyncOffsetMs=-240.0000\r\n"
      "MusicFirstBeatMs=1740.1235\r\n"
      "Vegetation=0.0000\r\n"
      "MusicUseBeatMap=0.0000\r\n"
      "[DJClock]\r\n"
      "Enabled=0\r\n"
      "OffsetMs=-4999.875\r\n"
      "[Other]\r\n"
      "Amplitude=9\r\n"
      "[Club]\r\n"
      "DebugDanceLabels=0\r\n";
  EXPECT_EQ(folder.ReadIni(), expected);
}

}  // namespace
