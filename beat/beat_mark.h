#pragma once
// The beat keys: the beat mark (align the squash beat to the key press and
// save the alignment) and the tempo and amplitude steps. Each is computed
// here as a plan: the values to take, the INI writes with their exact texts,
// and the log or help texts; the drawing-frame handler carries it out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "core/config_file.h"

namespace beat {

struct BeatMarkInput {
  bool djMode = false;
  bool djLive = false;
  DjClockTiming dj;
  uint64_t nowMs = 0;
  double djOffsetMs = 0.0;          // [DJClock] OffsetMs
  bool playing = false;
  double posMs = 0.0;
  double syncOffsetMs = 0.0;        // MusicSyncOffsetMs
  bool useBeatMap = false;          // MusicUseBeatMap
  std::span<const double> beatMap;
};

enum class BeatMarkAction : uint8_t {
  None,            // DJ mode without a live clock or tempo: the key does nothing
  PhaseReset,      // no music: BeatPhase := 0.5
  MarkFirstBeat,   // music without a beat map: MusicFirstBeatMs := position
  MarkSyncOffset,  // music with a beat map: MusicSyncOffsetMs := position - nearest beat
  DjAlignment,     // DJ mode: OffsetMs moved so the beat falls on the press
};

struct BeatMarkPlan {
  BeatMarkAction action = BeatMarkAction::None;
  bool setPhase = false;     // BeatPhase := 0.5 (every action outside DJ mode)
  double value = 0.0;        // new MusicFirstBeatMs, MusicSyncOffsetMs or [DJClock] OffsetMs
  std::vector<core::IniWrite> writes;
  std::string settingsReason;  // for the settings line; empty = none
  std::string helpText;        // for the help box; empty = none
};

BeatMarkPlan PlanBeatMark(const BeatMarkInput& in);

// The beat time nearest to t (sorted, non-empty); on a tie the later one.
// Before the first beat the first, after the last the last; 0 for a
// non-finite t.
double NearestBeatTime(std::span<const double> beats, double t);

// The DJ offset after an alignment at phase `phase` of the DJ clock: moves it
// by the distance to the nearest beat, clamped to -5000..5000.
double AlignDjOffset(double offsetMs, double phase, double bpm);

// Amplitude and tempo steps of the hotkeys and the menu (direction > 0 = up).
struct SettingStepPlan {
  bool apply = false;          // false: nothing changes, nothing is written
  double amplitude = 0.0;      // new Amplitude (amplitude step)
  double bpm = 0.0;            // new BPM (tempo step)
  bool clearUseBeatMap = false;
  std::vector<core::IniWrite> writes;
  std::string settingsReason;
};
SettingStepPlan PlanAmplitudeStep(double amplitude, int32_t direction);
SettingStepPlan PlanManualTempoStep(bool djMode, double bpm, int32_t direction);

// printf "%.4f" / "%.3f" of a value, the same on every C runtime.
std::string FormatFixed(double value, int decimals);

}  // namespace beat
