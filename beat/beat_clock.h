#pragma once
// The beat clock: where the beat of a drawn frame comes from (the DJ clock, the
// local music with or without its beat map, or a free-running tempo clock) and
// how BeatPhase and BeatCount follow it. Everything here except NowMs is a
// plain function of its arguments; the drawing-frame handler feeds it times.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "beat/bounce_settings.h"

namespace beat {

// The high-resolution millisecond clock of the DJ clock, its live test and its
// status file: performance counter x 1000 / frequency, truncated. The frequency
// is read once.
uint64_t NowMs();
// The conversion NowMs applies; 0 for a zero frequency.
uint64_t PerformanceCounterToMs(uint64_t counter, uint64_t frequency);

// What the beat clock reads of the DJ clock state (times are NowMs values).
struct DjClockTiming {
  double bpm = 0.0;                 // 0 until a tempo arrived, else 20..300
  double beat = 0.0;                // beat position valid at refMs
  uint64_t refMs = 0;
  uint64_t lastBeatMessageMs = 0;
  uint64_t beatChangedMs = 0;       // last time the beat value moved
  bool haveBeat = false;
  bool playing = true;              // a tool that never reports play state plays
};

// Phase of the DJ clock at now, shifted by offsetMs; 0.5 falls on the beat.
double DjClockPhase(const DjClockTiming& s, uint64_t now, double offsetMs);

// The DJ clock is live: DJ mode, a beat seen on a playing deck, the last beat
// message within timeoutMs and the beat value moved within min(timeoutMs, 350).
// A stamp ahead of now never counts as recent.
bool IsDjClockLive(bool djMode, const DjClockTiming& s, uint64_t now, uint32_t timeoutMs);

// The frame step from the millisecond tick: seconds since the previous frame,
// 0 on the first frame.
struct FrameStep {
  uint64_t lastTick = 0;
  bool started = false;
};
double TakeFrameStep(FrameStep& step, uint64_t tick);

// Local music without a usable beat map: the phase at track position posMs
// from the first beat and the tempo (clamped to 20..300); 0.5 when any of
// them is not finite.
double MusicTempoPhase(double posMs, double firstBeatMs, double bpm);

// A beat map is usable when it is switched on and holds at least two beats.
bool IsBeatMapUsable(bool useBeatMap, std::span<const double> beats);

// Local music with a usable beat map (sorted beat times in ms, at least two).
// position is the beat index plus the fraction inside the interval, extended
// past the first and last beat; the camera cues take it.
struct BeatMapPoint {
  double phase;
  double position;
  bool finite;  // false when the track time was not finite: phase 0.5
};
BeatMapPoint MusicBeatMapPhase(double posMs, double syncOffsetMs, std::span<const double> beats);

// BeatCount while music plays: straight from the track position (tempo not
// clamped).
double MusicBeatCount(double posMs, double syncOffsetMs, double firstBeatMs, double bpm);

// BeatCount otherwise: follows BeatPhase by the shortest way round the beat.
struct BeatCountTracker {
  double previous = 0.0;
  bool valid = false;
};
void TrackBeatCount(BeatCountTracker& tracker, double& beatCount, double beatPhase);

// Everything the beat source step of a drawn frame reads.
struct BeatSourceInput {
  bool djMode = false;
  bool djLive = false;
  DjClockTiming dj;
  uint64_t nowMs = 0;
  double djOffsetMs = 0.0;          // [DJClock] OffsetMs
  bool playing = false;             // local music plays (never in DJ mode)
  double posMs = 0.0;               // track position while playing
  double bpm = 135.0;               // BounceSettings BPM
  double firstBeatMs = 0.0;         // MusicFirstBeatMs
  double syncOffsetMs = 0.0;        // MusicSyncOffsetMs
  bool useBeatMap = false;          // MusicUseBeatMap
  std::span<const double> beatMap;  // beat times in ms
};

// The beat the club camera cues are scheduled on.
struct CameraCueBeat {
  double position;
  bool valid;
};

// Sets BeatPhase from the frame's source (or leaves it) and then BeatCount;
// returns the camera cue beat of the frame.
CameraCueBeat UpdateBeatSource(double& beatPhase, double& beatCount, BeatCountTracker& tracker,
                               const BeatSourceInput& in);

// The free-running clock runs outside DJ mode, without playing music, while
// at least one object class bounces and the frame step is at most 0.25 s (a
// longer step is skipped, not jumped). The caller runs it only while hotkeys
// are allowed, so it stands still while paused or in the background.
bool FreeRunningClockRuns(bool djMode, bool playing, const BounceSettings& settings, double dt);
// One step of the clock: BPM clamped to 20..300; a non-finite phase restarts
// at 0, a bad step or tempo leaves the phase.
double AdvanceFreeRunningPhase(double beatPhase, double dt, double bpm);
// Both of the above: the free-running part of the frame's hotkey step.
void StepFreeRunningClock(double& beatPhase, bool djMode, bool playing, const BounceSettings& settings,
                          double dt);

// Log texts of the music side of the frame.
std::string BeatMapLoadedLine(size_t beats);
inline constexpr const char* kBeatMapFallbackLine =
    "beat map invalid/missing; configured BPM and first beat used instead";
std::string MusicUnavailableLine(int32_t mciError);
inline constexpr const char* kMusicPlaybackActiveLine =
    "music playback active; track position controls squash on beats";
// "hotkey ignored: " and why: paused when the game window is in front.
std::string HotkeyIgnoredLine(bool gameWindowInFront);

}  // namespace beat
