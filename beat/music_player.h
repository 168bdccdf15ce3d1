#pragma once
// The local music: the track that plays in a loop, its beat map, and the
// outside music tool that picks and prepares music. The drawing frame decides
// when each of these runs; the menu-manager event collects the tool's end.
#include <cstdint>
#include <string>
#include <vector>

namespace beat {

class BeatMapStream;

// Once per drawn frame outside DJ mode: true when the music plays and
// positionMs holds the track position. Opens the file on the first call after
// a reset and starts it again from 0 when it has reached its end.
bool UpdateMusicPlayback(double& positionMs);
// Closes the device and takes the new wish; the next update opens the file anew.
void ResetMusicPlayer(bool enabled, const std::wstring& file);

// Beat times (ms) of the current track: empty, or at least two, rising.
// Reads a beat map file from its start into BeatMap; on false BeatMap is empty.
bool ReadBeatMap(BeatMapStream& in);
// Opens the file for reading and reads it with ReadBeatMap; false (BeatMap
// empty) when it cannot be opened or is not a good beat map.
bool LoadBeatMapFile(const std::wstring& path);

// Starts the music tool (picker mode, or the background check of the source
// file); true when it was started and its process is held in MusicImport.
bool LaunchMusicProgram(const std::wstring& folder, bool picker);
// Takes the source file's last-write time and size as the fingerprint.
void RememberMusicSourceFingerprint();
// The music picker of the menu and of F11 where the menu is unavailable.
void OpenMusicPicker();
// Polls the running tool: once it has ended, drops its handle and reloads
// the configuration or logs the failure as its exit code says.
void CollectMusicToolExit();

// The file name of the tool, next to the plug-in.
inline constexpr wchar_t kMusicToolFileName[] = L"QuorlatineMusic.exe";

}  // namespace beat
