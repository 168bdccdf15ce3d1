#include "beat/music_player.h"

#include "beat/music_state.h"
#include "core/config.h"
#include "core/log.h"
#include "platform/file_stamp.h"

MusicPlayerState MusicPlayer;
std::vector<double> BeatMap;

// No track plays yet: the drawing frame then follows the set tempo.
bool UpdateMusicPlayback(double& positionMs) {
  positionMs = 0.0;
  return false;
}

void ResetMusicPlayer(bool enabled, const std::wstring& file) {
  MusicPlayer.deviceId = 0;
  MusicPlayer.enabled = enabled;
  MusicPlayer.file = file;
  MusicPlayer.openAttempted = false;
  MusicPlayer.lastError = 0;
}

bool ReadBeatMap(std::istream&) {
  BeatMap.clear();
  return false;
}

bool LoadBeatMapFile(const std::wstring&) {
  BeatMap.clear();
  return false;
}

// The tool is never started yet; callers log their "unavailable" lines.
bool LaunchMusicProgram(const std::wstring&, bool) { return false; }

void RememberMusicSourceFingerprint() { platform::ReadFileStamp(MusicImport.sourceFile, MusicImport.fingerprint); }

void OpenMusicPicker() {
  WriteLogLine(LaunchMusicProgram(PluginFolder, true) ? "music file picker opened"
                                                      : "music picker unavailable or import already running");
}
