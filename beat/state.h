#pragma once
// What the beat clock keeps from one frame to the next: its settings and the
// bounce settings, the beat, DJ mode, the local music, the DJ clock receiver
// and what the drawing frame remembers of its reports. One record, owned by
// the plug-in object and reached through Beat().
#include <cstdint>
#include <vector>

#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_status.h"
#include "beat/music_state.h"
#include "core/bound_state.h"

namespace beat {

// The game's music volume setter, found and checked once; a setter that
// differs is never called in this run.
struct GameMusicMute {
  bool resolved = false;
  bool verified = false;
  bool muted = false;
  uintptr_t setter = 0;
  uintptr_t audioObject = 0;
  uintptr_t menuPreference = 0;  // FrontEndMenuManager + 0x2A
};

// The bounce curve's shape last worked out (beat/bounce_curve.h): every
// object drawn in a frame asks for it at the same phase.
struct BounceShapeMemo {
  double phase = 0.0;
  int32_t easing = 0;
  bool valid = false;
  double shape = 0.0;
};

struct BeatState {
  BeatSettings PluginBeatSettings;
  // Held by value where a bounce is computed; their defaults hold until the
  // configuration is read.
  BounceSettings PluginBounceSettings;
  // Position inside the beat shifted by half a beat: 0.5 is on the beat. [0,1).
  double BeatPhase = 0.0;
  // Beats elapsed as a continuous number.
  double BeatCount = 0.0;
  // DJ mode switched on, and the DJ clock delivering a live beat.
  bool DjMode = false;
  bool DjClockLive = false;
  // Whether the bounce waits, as taken when the drawing pass began; -1
  // outside a drawing pass (beat/dj_state.h).
  int8_t heldThisPass = -1;
  BounceShapeMemo bounceShape;

  MusicPlayerState MusicPlayer;
  // Beat times (ms) of the current track: empty, or at least two, rising.
  std::vector<double> BeatMap;
  MusicImportState MusicImport;
  bool MusicReloadPending = false;
  bool MusicAutoImportPending = false;
  bool MusicUnavailableLogged = false;
  bool MusicPlaybackLogged = false;

  DjClockReceiver djClock;
  GameMusicMute mute;
  DjClockReport djReport;
  DjAudioReport audioReport;
  uint64_t nextStatusTick = 0;  // of the DJ clock status file
};

inline BeatState& Beat() { return core::BoundState<BeatState>::Get(); }

}  // namespace beat
