#include "app/config.h"

#include <string_view>

#include "beat/beat_settings.h"
#include "beat/dj_clock_configure.h"
#include "beat/dj_state.h"
#include "beat/music_state.h"
#include "beat/bounce_settings.h"
#include "bounce/scenery_state.h"
#include "city/city_settings.h"
#include "club/club_settings.h"
#include "core/log.h"
#include "net/bridge_session.h"
#include "net/net_log.h"
#include "net/net_settings.h"
#include "platform/clock.h"
#include "platform/file_stamp.h"
#include "platform/ini.h"
#include "platform/module.h"
#include "ui/key_layout.h"
#include "ui/settings_line.h"

namespace app {

namespace {

// The session layer's reports, once the configuration is loaded: lines of the
// plug-in log.
void PluginLogNetSink(std::string_view text) {
  std::string line = "Net: ";
  line.append(text);
  core::WriteLogLine(line);
}

// The read forms of the configuration keys.
class ConfigReader {
 public:
  explicit ConfigReader(const std::wstring& path) : path_(path) {}

  // int: GetPrivateProfileInt with the default.
  uint32_t Int(const char* section, const char* key, int32_t def) const {
    return platform::IniReadInt(path_, section, key, def);
  }
  bool Switch(const char* section, const char* key, int32_t def) const { return Int(section, key, def) != 0; }
  // int, clamped as an unsigned value (a negative number reads as a very
  // large one and lands on the maximum).
  uint32_t Clamped(const char* section, const char* key, int32_t def, uint32_t lo, uint32_t hi) const {
    uint32_t v = Int(section, key, def);
    return v < lo ? lo : (v > hi ? hi : v);
  }
  // text(n)
  std::string Text(const char* section, const char* key, const char* def, size_t capacity) const {
    return platform::IniReadText(path_, section, key, def, capacity);
  }
  // number: the text of at most 95 characters, the default given as text.
  double Number(const char* section, const char* key, const char* defText, double def, double lo,
                double hi) const {
    std::string text = Text(section, key, defText, 96);
    return core::ParseIniNumber(text.c_str(), def, lo, hi);
  }
  // bool: a number within 0..1, on from 0.5.
  bool Bool(const char* section, const char* key, const char* defText, double def) const {
    return Number(section, key, defText, def, 0.0, 1.0) >= 0.5;
  }
  // wide path: 1024 characters, resolved against the plug-in folder.
  std::wstring Path(const char* section, const char* key, const wchar_t* def) const {
    return core::ResolveConfigPath(platform::IniReadWideText(path_, section, key, def, 1024), core::PluginFolder);
  }

 private:
  const std::wstring& path_;
};

}  // namespace

void LoadConfig(bool allowImport) {
  // The folder and the wide INI path come first: every key is read through the
  // wide path.
  core::PluginFolder = core::FolderOfPath(platform::OwnModulePathWide());
  core::PluginIniWide = core::PluginFolder + core::kPluginIniFileName;
  const ConfigReader ini(core::PluginIniWide);
  beat::BeatSettings& beat = beat::PluginBeatSettings;
  beat::BounceSettings& bounce = beat::PluginBounceSettings;

  beat::DjMode = ini.Switch("DJClock", "Enabled", 0);
  beat.DjMuteGameMusic = ini.Switch("DJClock", "MuteGameMusic", 1);
  beat.ClubMuteGameMusic = ini.Switch("Club", "MuteGameMusic", 0);
  club::SyncDances = ini.Switch("Club", "SyncDances", 0);
  club::LocalCrowd = ini.Switch("Club", "LocalCrowd", 0);
  city::ExperimentalLocalTraffic = ini.Switch("City", "ExperimentalLocalTraffic", 0);
  PluginNetSettings.Enabled = ini.Switch("Net", "Enabled", 0);
  PluginNetSettings.BridgeHost = ini.Text("Net", "BridgeHost", "", 64);
  PluginNetSettings.BridgePort = static_cast<uint16_t>(ini.Int("Net", "BridgePort", 0));
  net::ApplyNetSettings(net::GetBridgeSession(), PluginNetSettings);
  net::NetLogSink = &PluginLogNetSink;
  club::VideoDance = ini.Switch("Club", "VideoDance", 0);
  club::DebugDanceLabels = ini.Switch("Club", "DebugDanceLabels", 1);
  ui::KeyLayout = ui::ParseKeyLayout(ini.Text("Controls", "Layout", "auto", 16));

  beat.DjClockPort = static_cast<uint16_t>(ini.Clamped("DJClock", "Port", 4460, 1024, 65535));
  beat.DjClockBindAddress = ini.Text("DJClock", "BindAddress", "127.0.0.1", 64);
  beat.DjClockAllowedSender = ini.Text("DJClock", "AllowedSender", "", 64);
  beat.DjClockDeck = ini.Text("DJClock", "Deck", "master", 32);
  beat::ConfigureDjClock(beat.DjClockPort, beat.DjClockBindAddress, beat.DjClockAllowedSender, beat.DjClockDeck);
  beat::DjClockLive = false;
  beat.DjClockTimeoutMs = ini.Clamped("DJClock", "TimeoutMs", 1500, 100, 5000);
  beat.DjClockOffsetMs = ini.Number("DJClock", "OffsetMs", "0", 0.0, -5000.0, 5000.0);

  const char* q = core::kProductSection;
  bounce.BPM = ini.Number(q, "BPM", "135", 135.0, 20.0, 300.0);
  bounce.Amplitude = ini.Number(q, "Amplitude", "0.20", 0.2, 0.0, 0.75);
  bounce.Easing = static_cast<int32_t>(ini.Number(q, "Easing", "1", 1.0, 0.0, 3.0));
  bounce.Enabled = ini.Bool(q, "Enabled", "1", 1.0);
  bounce.OtherVehicles = ini.Bool(q, "OtherVehicles", "1", 1.0);
  bounce.AllPeople = ini.Bool(q, "AllPeople", "0", 0.0);
  bounce.Vegetation = ini.Bool(q, "Vegetation", "0", 0.0);
  bounce.VegetationStrength = ini.Number(q, "VegetationStrength", "0.275", 0.275, 0.0, 1.0);
  bounce.VegetationMaxDisplacement = ini.Number(q, "VegetationMaxDisplacement", "1.0", 1.0, 0.0, 2.0);
  bounce.Buildings = ini.Bool(q, "Buildings", "0", 0.0);
  bounce.BuildingStrength = ini.Number(q, "BuildingStrength", "0.30", 0.30, 0.0, 1.0);
  bounce.BuildingMaxDisplacement = ini.Number(q, "BuildingMaxDisplacement", "4.0", 4.0, 0.0, 10.0);
  bounce.StreetObjects = ini.Bool(q, "StreetObjects", "0", 0.0);
  bounce.StreetStrength = ini.Number(q, "StreetStrength", "1.0", 1.0, 0.0, 1.0);
  // Changed switches take effect at once: the catalog is rebuilt on its next
  // use and the building groups are scanned again.
  bounce::VegetationCatalogReady = false;
  bounce::BuildingGroupNextUpdateMs = 0;

  beat.MusicEnabled = ini.Bool(q, "MusicEnabled", "1", 1.0);
  beat.MusicFirstBeatMs = ini.Number(q, "MusicFirstBeatMs", "0", 0.0, -3600000.0, 3600000.0);
  beat.MusicFile = ini.Path(q, "MusicFile", L"QuorlatineMusic.mp3");
  beat.MusicBeatMapFile = ini.Path(q, "MusicBeatMapFile", L"");
  beat.MusicUseBeatMap = ini.Bool(q, "MusicUseBeatMap", "1", 1.0);
  beat.MusicSyncOffsetMs = ini.Number(q, "MusicSyncOffsetMs", "0", 0.0, -3600000.0, 3600000.0);
  beat::MusicImport.sourceFile = ini.Path(q, "MusicSourceFile", L"");
  beat::MusicImport.autoImport = ini.Bool(q, "MusicAutoImport", "1", 1.0);

  // A source that cannot be read keeps the fingerprint it had.
  platform::ReadFileStamp(beat::MusicImport.sourceFile, beat::MusicImport.fingerprint);
  beat::MusicImport.nextCheckMs = platform::TickCount64() + 5000;
  beat::MusicAutoImportPending =
      allowImport && beat.MusicEnabled && beat::MusicImport.autoImport && !beat::MusicImport.sourceFile.empty();
  beat::MusicReloadPending = true;
  beat::MusicUnavailableLogged = false;
  beat::MusicPlaybackLogged = false;

  ui::LogSettingsLine("config loaded");
}

}  // namespace app
