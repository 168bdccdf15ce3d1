#pragma once
// Settings of the beat clock, the DJ clock and the local music that
// LoadConfig fills from [DJClock], [Club] and [Quorlatine].
#include <cstdint>
#include <string>

namespace beat {

struct BeatSettings {
  // [DJClock]
  uint16_t DjClockPort = 4460;              // Port, 1024..65535
  std::string DjClockBindAddress = "127.0.0.1";  // BindAddress, IPv4 text
  std::string DjClockAllowedSender;         // AllowedSender, IPv4 text or empty
  std::string DjClockDeck = "master";       // Deck
  uint32_t DjClockTimeoutMs = 1500;         // TimeoutMs, 100..5000
  double DjClockOffsetMs = 0.0;             // OffsetMs, -5000..5000
  bool DjMuteGameMusic = true;              // [DJClock] MuteGameMusic: mute the game's music in DJ mode
  bool ClubMuteGameMusic = false;           // [Club] MuteGameMusic: mute the game's music for the club
  // [Quorlatine] music
  bool MusicEnabled = true;                 // MusicEnabled
  bool MusicUseBeatMap = true;              // MusicUseBeatMap: the local music follows its beat map
  double MusicFirstBeatMs = 0.0;            // MusicFirstBeatMs, -3600000..3600000
  double MusicSyncOffsetMs = 0.0;           // MusicSyncOffsetMs, -3600000..3600000
  // MusicFile and MusicBeatMapFile resolved against the plug-in folder. They
  // come from the INI file as they are: whoever opens them checks them.
  std::wstring MusicFile;
  std::wstring MusicBeatMapFile;
};

// The process-wide settings; they hold the defaults until the configuration is read.

}  // namespace beat
