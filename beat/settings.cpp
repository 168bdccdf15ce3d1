/*
 * Copies the DJClock, Club and product-section keys from an IniReader into the shared beat record,
 * each number clamped to a range and falling back to a default. After that it arms the music state
 * for another load. The DJ clock is reconfigured as soon as its four receiver keys are read, and
 * its live flag is then cleared.
 */
#include "beat/settings.h"

#include "beat/dj_clock.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "platform/clock.h"
#include "platform/file_stamp.h"

namespace beat {

void LoadSettings(const core::IniReader& ini, bool allowImport) {
  BeatSettings& beat = Beat().PluginBeatSettings;
  BounceSettings& bounce = Beat().PluginBounceSettings;

  Beat().DjMode = ini.Switch("DJClock", "Enabled", 0);
  beat.DjMuteGameMusic = ini.Switch("DJClock", "MuteGameMusic", 1);
  beat.ClubMuteGameMusic = ini.Switch("Club", "MuteGameMusic", 0);

  // The port is clamped to 1024..65535 before the narrowing cast, so the cast to uint16_t never
  // wraps.
  beat.DjClockPort = static_cast<uint16_t>(ini.Clamped("DJClock", "Port", 4460, 1024, 65535));
  beat.DjClockBindAddress = ini.Text("DJClock", "BindAddress", "127.0.0.1", 64);
  beat.DjClockAllowedSender = ini.Text("DJClock", "AllowedSender", "", 64);
  beat.DjClockDeck = ini.Text("DJClock", "Deck", "master", 32);
  ConfigureDjClock(beat.DjClockPort, beat.DjClockBindAddress, beat.DjClockAllowedSender, beat.DjClockDeck);
  // Cleared right after the reconfiguration, whatever the receiver reported before.
  Beat().DjClockLive = false;
  beat.DjClockTimeoutMs = ini.Clamped("DJClock", "TimeoutMs", 1500, 100, 5000);
  beat.DjClockOffsetMs = ini.Number("DJClock", "OffsetMs", "0", 0.0, -5000.0, 5000.0);

  const char* q = core::kProductSection;
  bounce.BPM = ini.Number(q, "BPM", "135", 135.0, 20.0, 300.0);
  bounce.Amplitude = ini.Number(q, "Amplitude", "0.20", 0.2, 0.0, 0.75);
  // Clamped to 0..3 as a double and then truncated toward zero, so a configured 2.7 becomes easing
  // 2.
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

  beat.MusicEnabled = ini.Bool(q, "MusicEnabled", "1", 1.0);
  beat.MusicFirstBeatMs = ini.Number(q, "MusicFirstBeatMs", "0", 0.0, -3600000.0, 3600000.0);
  beat.MusicFile = ini.Path(q, "MusicFile", L"QuorlatineMusic.mp3");
  beat.MusicBeatMapFile = ini.Path(q, "MusicBeatMapFile", L"");
  beat.MusicUseBeatMap = ini.Bool(q, "MusicUseBeatMap", "1", 1.0);
  beat.MusicSyncOffsetMs = ini.Number(q, "MusicSyncOffsetMs", "0", 0.0, -3600000.0, 3600000.0);
  // Below, the fingerprint is refreshed from the source file's stamp, and the next check falls due
  // 5000 ms after the current tick count.
  MusicImportState& import = Beat().MusicImport;
  import.sourceFile = ini.Path(q, "MusicSourceFile", L"");
  import.autoImport = ini.Bool(q, "MusicAutoImport", "1", 1.0);

  // A source that cannot be read keeps the fingerprint it had.
  platform::ReadFileStamp(import.sourceFile, import.fingerprint);
  import.nextCheckMs = platform::TickCount64() + 5000;
  // Armed only when the caller allows it, music is on, auto-import is on and a source file is
  // named; an empty MusicSourceFile leaves it false whatever the other keys say.
  Beat().MusicAutoImportPending = allowImport && beat.MusicEnabled && import.autoImport && !import.sourceFile.empty();
  // A reload is requested on every load, and both logged flags are reset to false.
  Beat().MusicReloadPending = true;
  Beat().MusicUnavailableLogged = false;
  Beat().MusicPlaybackLogged = false;
}

}  // namespace beat
