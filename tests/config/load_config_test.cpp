/*
 * Tests LoadConfig, which reads the plugin's INI file and fills the shared state singletons of the
 * beat, bounce, club, city, net, ui and core parts. Most tests write an INI into a temporary
 * plugin folder, call LoadConfig, and then check defaults, clamps, cuts, path resolution, import
 * arming, the source fingerprint and log routing. They also check the reconfigured DJ clock
 * receiver and bridge session. The state is global and outlives each load, so tests set any
 * run-time value they depend on before loading. The ConfigPaths tests change the module path
 * through the host platform hooks instead.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>

#include "app/config.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_state.h"
#include "beat/music_state.h"
#include "beat/state.h"
#include "bounce/state.h"
#include "city/state.h"
#include "club/state.h"
#include "core/state.h"
#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/net_settings.h"
#include "net/state.h"
#include "platform/host/host_platform.h"
#include "platform/module.h"
#include "tests/config/temp_folder.h"
#include "ui/key_layout.h"
#include "ui/state.h"

using namespace app;
using namespace beat;
using namespace bounce;
using namespace city;
using namespace club;
using namespace net;
using namespace ui;

namespace {

class LoadConfigTest : public ::testing::Test {
 protected:
  // Each call rewrites the whole file before loading, so keys from an earlier call never carry
  // over. allowImport is passed straight through to LoadConfig.
  void Load(const std::string& ini, bool allowImport = true) {
    folder_.WriteIni(ini);
    app::LoadConfig(allowImport);
  }
  // The last line of the log without its tick.
  std::string LastLogText() const {
    std::string log = folder_.ReadLog();
    if (log.size() < 2) return std::string();
    // The log ends in CR LF, so end points at the final CR.
    size_t end = log.size() - 2;  // CR LF
    // Searching from end-1 finds the line break before the last line; with none, the line starts
    // at 0. For "5 a\r\n9 b\r\n": end is 8, the break is found at 3, start is 5, and the line is
    // "9 b".
    size_t start = log.rfind("\r\n", end - 1);
    start = start == std::string::npos ? 0 : start + 2;
    std::string line = log.substr(start, end - start);
    // Everything up to the first space (the tick) is dropped. With no space, find gives npos and
    // npos + 1 wraps to 0, so the whole line is kept.
    return line.substr(line.find(' ') + 1);
  }

  // LoadConfig finds its INI and log through this folder, as the path checks in
  // MissingFileGivesEveryDefault show.
  TempPluginFolder folder_;
};

// The fixture writes no INI, so the load sees no file at all. The values set first are run-time
// state that the reload must reset.
TEST_F(LoadConfigTest, MissingFileGivesEveryDefault) {
  // Run-time values that a reload must take back.
  beat::Beat().PluginBounceSettings.Amplitude = 0.7;
  beat::Beat().PluginBounceSettings.AllPeople = true;
  beat::Beat().DjMode = true;
  beat::Beat().DjClockLive = true;
  club::Club().LocalCrowd = 1;
  city::City().ExperimentalLocalTraffic = 1;
  ui::Ui().KeyLayout = ui::kKeyLayoutMalibu;
  bounce::Bounce().VegetationCatalogReady = true;
  bounce::Bounce().BuildingGroupNextUpdateMs = 123;
  beat::Beat().MusicUnavailableLogged = beat::Beat().MusicPlaybackLogged = true;
  beat::Beat().MusicReloadPending = false;

  app::LoadConfig(true);

  const BounceSettings& b = beat::Beat().PluginBounceSettings;
  EXPECT_EQ(b.BPM, 135.0);
  EXPECT_EQ(b.Amplitude, 0.2);
  EXPECT_EQ(b.Easing, 1);
  EXPECT_TRUE(b.Enabled);
  EXPECT_TRUE(b.OtherVehicles);
  EXPECT_FALSE(b.AllPeople);
  EXPECT_FALSE(b.Vegetation);
  EXPECT_EQ(b.VegetationStrength, 0.275);
  EXPECT_EQ(b.VegetationMaxDisplacement, 1.0);
  EXPECT_FALSE(b.Buildings);
  EXPECT_EQ(b.BuildingStrength, 0.30);
  EXPECT_EQ(b.BuildingMaxDisplacement, 4.0);
  EXPECT_FALSE(b.StreetObjects);
  EXPECT_EQ(b.StreetStrength, 1.0);
  EXPECT_TRUE(beat::Beat().PluginBeatSettings.MusicUseBeatMap);

  const BeatSettings& s = beat::Beat().PluginBeatSettings;
  EXPECT_FALSE(beat::Beat().DjMode);
  EXPECT_FALSE(beat::Beat().DjClockLive);
  EXPECT_TRUE(s.DjMuteGameMusic);
  EXPECT_FALSE(s.ClubMuteGameMusic);
  EXPECT_EQ(s.DjClockPort, 4460);
  EXPECT_EQ(s.DjClockBindAddress, "127.0.0.1");
  EXPECT_EQ(s.DjClockAllowedSender, "");
  EXPECT_EQ(s.DjClockDeck, "master");
  EXPECT_EQ(s.DjClockTimeoutMs, 1500u);
  EXPECT_EQ(s.DjClockOffsetMs, 0.0);
  EXPECT_TRUE(s.MusicEnabled);
  EXPECT_EQ(s.MusicFirstBeatMs, 0.0);
  EXPECT_EQ(s.MusicSyncOffsetMs, 0.0);
  // A missing MusicFile key defaults to QuorlatineMusic.mp3 in the plugin folder, while the beat
  // map path defaults to empty.
  EXPECT_EQ(s.MusicFile, folder_.WidePath() + L"QuorlatineMusic.mp3");
  EXPECT_EQ(s.MusicBeatMapFile, L"");

  EXPECT_EQ(club::Club().SyncDances, 0);
  EXPECT_EQ(club::Club().LocalCrowd, 0);
  EXPECT_EQ(club::Club().VideoDance, 0);
  EXPECT_EQ(club::Club().DebugDanceLabels, 1);
  EXPECT_EQ(city::City().ExperimentalLocalTraffic, 0);
  EXPECT_FALSE(net::Net().PluginNetSettings.Enabled);
  EXPECT_EQ(net::Net().PluginNetSettings.BridgeHost, "");
  EXPECT_EQ(net::Net().PluginNetSettings.BridgePort, 0);
  EXPECT_EQ(ui::Ui().KeyLayout, ui::kKeyLayoutAuto);

  EXPECT_FALSE(bounce::Bounce().VegetationCatalogReady);
  EXPECT_EQ(bounce::Bounce().BuildingGroupNextUpdateMs, 0u);
  EXPECT_TRUE(beat::Beat().MusicReloadPending);
  EXPECT_FALSE(beat::Beat().MusicUnavailableLogged);
  EXPECT_FALSE(beat::Beat().MusicPlaybackLogged);
  EXPECT_EQ(core::Core().PluginFolder, folder_.WidePath());
  EXPECT_EQ(core::Core().PluginIniWide, folder_.WideIniPath());
  // The summary line prints bpm with no decimals and amplitude with three.
  EXPECT_EQ(LastLogText(), "config loaded cars=1 other=1 people=0 plants=0 bpm=135 amplitude=0.200 easing=1");
}

// One key at a time: its text in the file and the setting it must give.
struct KeyCase {
  const char* name;
  std::string ini;
  // Runs after the load and reads the live singletons, so the captured references see the new
  // values.
  std::function<bool()> holds;
};

TEST_F(LoadConfigTest, KeyTable) {
  const auto& b = beat::Beat().PluginBounceSettings;
  const auto& s = beat::Beat().PluginBeatSettings;
  // Some cases need tracing. The over-long BPM loses its trailing 'x' to the buffer cut, so the
  // digits parse as a huge value and clamp to 300 instead of falling back to 135. A port of -1
  // wraps to a large unsigned value and clamps to 65535, while 80 and "abc" clamp up to 1024. A
  // time-out of -1 clamps to 5000.
  const KeyCase cases[] = {
      {"BPM unreadable", "[Quorlatine]\nBPM=abc\n", [&] { return b.BPM == 135.0; }},
      {"BPM above range", "[Quorlatine]\nBPM=500\n", [&] { return b.BPM == 300.0; }},
      {"BPM below range", "[Quorlatine]\nBPM=19.9\n", [&] { return b.BPM == 20.0; }},
      {"BPM with blanks", "[Quorlatine]\nBPM=   90   \n", [&] { return b.BPM == 90.0; }},
      {"BPM longer than the number buffer", "[Quorlatine]\nBPM=1" + std::string(94, '0') + "x\n",
       [&] { return b.BPM == 300.0; }},
      {"Easing truncated", "[Quorlatine]\nEasing=2.9\n", [&] { return b.Easing == 2; }},
      {"Easing negative", "[Quorlatine]\nEasing=-1\n", [&] { return b.Easing == 0; }},
      {"Enabled just below half", "[Quorlatine]\nEnabled=0.49\n", [&] { return !b.Enabled; }},
      {"Enabled at half", "[Quorlatine]\nEnabled=0.5\n", [&] { return b.Enabled; }},
      {"Enabled yes", "[Quorlatine]\nEnabled=yes\n", [&] { return b.Enabled; }},
      {"Amplitude clamped", "[Quorlatine]\nAmplitude=2\n", [&] { return b.Amplitude == 0.75; }},
      {"section and key in any case", "[quorlatine]\nallpeople=1\nVEGETATION=1\n",
       [&] { return b.AllPeople && b.Vegetation; }},
      {"building keys", "[Quorlatine]\nBuildings=1\nBuildingStrength=0.5\nBuildingMaxDisplacement=11\n",
       [&] { return b.Buildings && b.BuildingStrength == 0.5 && b.BuildingMaxDisplacement == 10.0; }},
      {"street and plant keys",
       "[Quorlatine]\nStreetObjects=1\nStreetStrength=-1\nVegetationStrength=0.5\n"
       "VegetationMaxDisplacement=3\n",
       [&] {
         // StreetStrength -1 clamps to 0, and VegetationMaxDisplacement 3 clamps to its top of 2.
         return b.StreetObjects && b.StreetStrength == 0.0 && b.VegetationStrength == 0.5 &&
                b.VegetationMaxDisplacement == 2.0;
       }},
      {"Layout MALIBU", "[Controls]\nLayout=MALIBU\n", [] { return ui::Ui().KeyLayout == ui::kKeyLayoutMalibu; }},
      {"Layout Classic", "[Controls]\nLayout=Classic\n", [] { return ui::Ui().KeyLayout == ui::kKeyLayoutClassic; }},
      {"Layout classic2", "[Controls]\nLayout=classic2\n", [] { return ui::Ui().KeyLayout == ui::kKeyLayoutAuto; }},
      {"Layout cut to 15 characters", "[Controls]\nLayout=malibu         x\n",
       [] { return ui::Ui().KeyLayout == ui::kKeyLayoutAuto; }},
      {"DJ port negative", "[DJClock]\nPort=-1\n", [&] { return s.DjClockPort == 65535; }},
      {"DJ port low", "[DJClock]\nPort=80\n", [&] { return s.DjClockPort == 1024; }},
      {"DJ port text", "[DJClock]\nPort=abc\n", [&] { return s.DjClockPort == 1024; }},
      {"DJ port leading digits", "[DJClock]\nPort=5000udp\n", [&] { return s.DjClockPort == 5000; }},
      {"DJ time-out negative", "[DJClock]\nTimeoutMs=-1\n", [&] { return s.DjClockTimeoutMs == 5000u; }},
      {"DJ time-out low", "[DJClock]\nTimeoutMs=50\n", [&] { return s.DjClockTimeoutMs == 100u; }},
      {"DJ offset", "[DJClock]\nOffsetMs=-6000\n", [&] { return s.DjClockOffsetMs == -5000.0; }},
      {"DJ texts", "[DJClock]\nBindAddress=0.0.0.0\nAllowedSender=10.1.2.3\nDeck=\"B\"\n",
       [&] {
         // The quotes around Deck are stripped, leaving "B".
         return s.DjClockBindAddress == "0.0.0.0" && s.DjClockAllowedSender == "10.1.2.3" && s.DjClockDeck == "B";
       }},
      {"DJ deck cut to 31 characters", "[DJClock]\nDeck=0123456789012345678901234567890123456789\n",
       [&] { return s.DjClockDeck == "0123456789012345678901234567890"; }},
      {"DJ mode and mutes", "[DJClock]\nEnabled=-1\nMuteGameMusic=0\n[Club]\nMuteGameMusic=2\n",
       [&] { return beat::Beat().DjMode && !s.DjMuteGameMusic && s.ClubMuteGameMusic; }},
      {"club switches", "[Club]\nSyncDances=1\nLocalCrowd=3\nVideoDance=1\nDebugDanceLabels=0\n",
       [] {
         // LocalCrowd=3 reads back as 1, so the value is held to 0..1.
         return club::Club().SyncDances == 1 && club::Club().LocalCrowd == 1 && club::Club().VideoDance == 1 &&
                club::Club().DebugDanceLabels == 0;
       }},
      {"city traffic", "[City]\nExperimentalLocalTraffic=1\n",
       [] { return city::City().ExperimentalLocalTraffic == 1; }},
      {"net keys", "[Net]\nEnabled=1\nBridgeHost=127.0.0.1\nBridgePort=70000\n",
       [] {
         // The bridge port wraps modulo 65536: 70000 becomes 4464.
         return net::Net().PluginNetSettings.Enabled && net::Net().PluginNetSettings.BridgeHost == "127.0.0.1" &&
                net::Net().PluginNetSettings.BridgePort == 70000 % 65536;
       }},
      {"bridge host cut to 63 characters",
       "[Net]\nBridgeHost=0123456789012345678901234567890123456789012345678901234567890123456789\n",
       [] { return net::Net().PluginNetSettings.BridgeHost.size() == 63; }},
      {"music numbers",
       "[Quorlatine]\nMusicFirstBeatMs=-4000000\nMusicSyncOffsetMs=250.5\nMusicEnabled=0\n"
       "MusicUseBeatMap=0\n",
       [&] {
         // -4000000 ms clamps to the lower bound of -3600000.
         return s.MusicFirstBeatMs == -3600000.0 && s.MusicSyncOffsetMs == 250.5 && !s.MusicEnabled &&
                !s.MusicUseBeatMap;
       }},
  };
  for (const auto& c : cases) {
    Load(c.ini);
    EXPECT_TRUE(c.holds()) << c.name;
  }
}

// Relative names are joined to the plugin folder. Drive-relative, drive-absolute, backslash-rooted
// and slash-rooted names are kept as written. Quotes are stripped, and UTF-8 bytes become wide
// characters.
TEST_F(LoadConfigTest, MusicPathsResolveAgainstThePluginFolder) {
  struct Case {
    const char* value;
    std::wstring expected;
  } cases[] = {
      {"tracks\\song.mp3", folder_.WidePath() + L"tracks\\song.mp3"},
      {"song.mp3", folder_.WidePath() + L"song.mp3"},
      {"D:song.mp3", L"D:song.mp3"},
      {"C:\\music\\song.mp3", L"C:\\music\\song.mp3"},
      {"\\music\\song.mp3", L"\\music\\song.mp3"},
      {"/song.mp3", L"/song.mp3"},
      {"\"tracks\\quoted song.mp3\"", folder_.WidePath() + L"tracks\\quoted song.mp3"},
      {"m\xC3\xBAsica.mp3", folder_.WidePath() + L"m\u00fasica.mp3"},
  };
  for (const auto& c : cases) {
    // One value feeds all three path keys, so each case checks that they resolve the same way.
    Load(std::string("[Quorlatine]\nMusicFile=") + c.value + "\nMusicBeatMapFile=" + c.value +
         "\nMusicSourceFile=" + c.value + "\n");
    EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicFile, c.expected) << c.value;
    EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicBeatMapFile, c.expected) << c.value;
    EXPECT_EQ(beat::Beat().MusicImport.sourceFile, c.expected) << c.value;
  }
  // A key that is present but empty stays empty and does not take the default file name.
  Load("[Quorlatine]\nMusicFile=\nMusicBeatMapFile=\n");
  EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicFile, L"");  // present and empty stays empty
  EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicBeatMapFile, L"");
}

// Import is armed only when the load allows it, MusicAutoImport is not 0, music is on, and a
// source file is named.
TEST_F(LoadConfigTest, AutomaticImportIsArmedOnlyWhenEverythingAgrees) {
  // The source file must exist on disk for the start-up case to arm.
  folder_.Write("source.wav", "RIFF");
  const std::string source = "[Quorlatine]\nMusicSourceFile=source.wav\n";
  struct Case {
    const char* name;
    std::string ini;
    bool allowImport;
    bool armed;
  } cases[] = {
      {"start-up with a source", source, true, true},
      {"DJ mode toggle or music tool run", source, false, false},
      {"auto import off", source + "MusicAutoImport=0\n", true, false},
      {"music off", source + "MusicEnabled=0.2\n", true, false},
      {"no source", "[Quorlatine]\nMusicAutoImport=1\n", true, false},
  };
  for (const auto& c : cases) {
    // The flag is preset to the opposite of the expected result, so every load has to write it.
    beat::Beat().MusicAutoImportPending = !c.armed;
    beat::Beat().MusicReloadPending = false;
    Load(c.ini, c.allowImport);
    EXPECT_EQ(beat::Beat().MusicAutoImportPending, c.armed) << c.name;
    EXPECT_TRUE(beat::Beat().MusicReloadPending) << c.name;  // the track is reloaded either way
  }
}

TEST_F(LoadConfigTest, SourceFingerprintAndCheckTime) {
  // The check time is the current tick plus 5000: 2000000 + 5000 = 2005000.
  platform::host::SetTickMs(2000000);
  beat::Beat().MusicImport.fingerprint = platform::FileStamp{7, 7, 7};
  Load("[Quorlatine]\nMusicSourceFile=missing.mp3\n");
  // An unreadable source file leaves the earlier fingerprint untouched.
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint, (platform::FileStamp{7, 7, 7}));  // unreadable: kept
  EXPECT_EQ(beat::Beat().MusicImport.nextCheckMs, 2005000u);

  folder_.Write("song.mp3", std::string(1234, 'x'));
  Load("[Quorlatine]\nMusicSourceFile=song.mp3\n");
  // A 1234-byte file fits entirely in the low half of the size.
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint.sizeLow, 1234u);
  EXPECT_EQ(beat::Beat().MusicImport.fingerprint.sizeHigh, 0u);
  EXPECT_NE(beat::Beat().MusicImport.fingerprint.lastWriteTime, 0u);
  EXPECT_TRUE(beat::Beat().MusicImport.autoImport);
}

TEST_F(LoadConfigTest, ReconfiguresTheDjClockReceiver) {
  // The reload sets DjClockLive back to false.
  beat::Beat().DjClockLive = true;
  Load("[DJClock]\nPort=5123\nBindAddress=0.0.0.0\nDeck=B\n");
  beat::DjClockReceiver& rx = beat::GetDjClockReceiver();
  EXPECT_FALSE(beat::Beat().DjClockLive);
  EXPECT_EQ(rx.Port(), 5123);
  EXPECT_EQ(rx.State().deck, "B");
  // The reload reconfigures the receiver but does not try to open it.
  EXPECT_FALSE(rx.OpenAttempted());
  // The bind address arrived too: a wildcard bind without an allowed sender
  // is refused before any socket is made.
  EXPECT_FALSE(rx.OpenDjClockSocket());
  // The refusal is recorded as error 10013.
  EXPECT_EQ(rx.LastSocketError(), 10013);
  // An empty file restores the default port and deck and clears the recorded error.
  Load("");
  EXPECT_EQ(rx.Port(), 4460);
  EXPECT_EQ(rx.State().deck, "master");
  EXPECT_EQ(rx.LastSocketError(), 0);
}

TEST_F(LoadConfigTest, ReloadReachesTheBridgeSession) {
  net::BridgeSession& session = net::GetBridgeSession();
  Load("[Net]\nEnabled=1\nBridgeHost=127.0.0.1\nBridgePort=7000\n");
  EXPECT_TRUE(session.enabled);
  EXPECT_EQ(session.configuredHost, "127.0.0.1");
  EXPECT_EQ(session.configuredPort, 7000);
  // With the net switch off, the session's host and port are cleared too.
  Load("[Net]\nEnabled=0\n");
  EXPECT_FALSE(session.enabled);
  EXPECT_EQ(session.configuredHost, "");
  EXPECT_EQ(session.configuredPort, 0);
}

// Before LoadConfig, reports go to debug output with the "Quorlatine net: " prefix. After it, they
// go to the plugin log as "Net: " lines, and the debug output stays unchanged.
TEST_F(LoadConfigTest, NetworkReportsMoveFromTheDebuggerToTheLog) {
  net::Net().NetLogSink = &net::DefaultNetLogSink;
  platform::host::ClearDebugOutput();
  net::NetLog("session timed out; new handshake");
  EXPECT_EQ(platform::host::DebugOutputText(), "Quorlatine net: session timed out; new handshake\n");

  app::LoadConfig(true);
  net::NetLog("session 0000abcd up (bridge epoch 3)");
  EXPECT_EQ(LastLogText(), "Net: session 0000abcd up (bridge epoch 3)");
  EXPECT_EQ(platform::host::DebugOutputText(), "Quorlatine net: session timed out; new handshake\n");

  net::Net().NetLogSink = nullptr;  // an empty sink swallows reports
  net::NetLog("lost");
  EXPECT_EQ(LastLogText(), "Net: session 0000abcd up (bridge epoch 3)");
  // The default sink is restored so later tests still log.
  net::Net().NetLogSink = &net::DefaultNetLogSink;
}

// The folder is everything up to the last '/' or '\\', and the INI path puts Quorlatine.ini in
// that folder. An empty module path gives an empty folder and an empty INI path.
TEST(ConfigPaths, FolderAndWideConfigPath) {
  struct Case {
    const char* module;
    std::wstring folder;
    std::wstring ini;
  } cases[] = {
      {"C:\\Games\\Vice City\\scripts\\Quorlatine.asi", L"C:\\Games\\Vice City\\scripts\\",
       L"C:\\Games\\Vice City\\scripts\\Quorlatine.ini"},
      {"/games/vc/Quorlatine.asi", L"/games/vc/", L"/games/vc/Quorlatine.ini"},
      {"C:/mixed\\dir/Quorlatine.asi", L"C:/mixed\\dir/", L"C:/mixed\\dir/Quorlatine.ini"},
      {"/\xE6\x97\xA5\xE6\x9C\xAC/Quorlatine.asi", L"/\u65e5\u672c/", L"/\u65e5\u672c/Quorlatine.ini"},
      {"Quorlatine.asi", L"", L"Quorlatine.ini"},  // no separator: names relative to the folder in use
      {"", L"", L""},                              // unreadable module name
  };
  for (const auto& c : cases) {
    platform::host::SetOwnModulePath(c.module);
    EXPECT_EQ(core::FolderOfPath(platform::OwnModulePathWide()), c.folder) << c.module;
    EXPECT_EQ(core::WideConfigPath(), c.ini) << c.module;
  }
  // Later tests rely on a usable module path, so one is set again here.
  platform::host::SetOwnModulePath("/tmp/Quorlatine.asi");
}

TEST(ConfigPaths, NonAsciiPluginFolderReadsItsFile) {
  TempPluginFolder base;
  std::string dir = base.Path() + "M\xC3\xBAsica \xE6\x97\xA5/";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::string ini = "[Quorlatine]\nBPM=150\n";
  platform::WriteWholeFile(dir + "Quorlatine.ini", ini.data(), ini.size());
  platform::host::SetOwnModulePath(dir + "Quorlatine.asi");
  // The log is pointed into the same non-ASCII folder, so the load writes there.
  core::Core().PluginLog = dir + "Quorlatine.log";
  app::LoadConfig(true);
  EXPECT_EQ(beat::Beat().PluginBounceSettings.BPM, 150.0);
  // The UTF-8 folder name is widened before the default music file name is appended.
  EXPECT_EQ(beat::Beat().PluginBeatSettings.MusicFile, platform::WideFromUtf8(dir) + L"QuorlatineMusic.mp3");
}

}  // namespace
