/*
 * Turns performance-counter ticks into milliseconds and derives the beat from one of three
 * sources: music playback (a beat map or a tempo), the DJ clock, or a free-running clock stepped
 * by frame time. Phases lie in [0, 1) with 0.5 exactly on a beat; the beat count follows the music
 * position directly, or is accumulated from phase changes by BeatCountTracker. UpdateBeatSource
 * picks the source each frame, and StepFreeRunningClock runs only when neither music nor DJ mode
 * holds the beat.
 */
#include "beat/beat_clock.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"

namespace beat {

// A zero frequency gives 0; counter 3,000,000 at 10,000,000 per second gives 300 ms, truncated.
uint64_t PerformanceCounterToMs(uint64_t counter, uint64_t frequency) {
  if (frequency == 0) return 0;
  const double ms = static_cast<double>(counter) * 1000.0 / static_cast<double>(frequency);
  return static_cast<uint64_t>(ms);
}

uint64_t NowMs() {
  // A function-local static is initialised once even when the watchdog or the
  // menu panel races the game thread to the first call.
  static const uint64_t frequency = platform::PerformanceFrequency();
  return PerformanceCounterToMs(platform::PerformanceCounter(), frequency);
}

// Beats since the reference plus the reference beat, shifted by 0.5: at 120 BPM, 1500 ms elapsed,
// no offset and beat 4, x = 7 and the phase is 0.5. Without a BPM only the reference beat counts.
double DjClockPhase(const DjClockTiming& s, uint64_t now, double offsetMs) {
  double x = s.beat;
  if (s.bpm > 0.0) {
    const double elapsed = static_cast<double>(now) - static_cast<double>(s.refMs);
    x = (elapsed - offsetMs) * s.bpm / 60000.0 + s.beat;
  }
  return (x + 0.5) - std::floor(x + 0.5);
}

// Live needs DJ mode, a known beat, playing, a beat message within the timeout and a beat change
// within min(timeout, 350) ms; a time earlier than a stored stamp counts as not live.
bool IsDjClockLive(bool djMode, const DjClockTiming& s, uint64_t now, uint32_t timeoutMs) {
  if (!djMode || !s.haveBeat || !s.playing) return false;
  if (now < s.lastBeatMessageMs || now - s.lastBeatMessageMs > timeoutMs) return false;
  const uint64_t changeLimit = std::min<uint64_t>(timeoutMs, 350);
  if (now < s.beatChangedMs || now - s.beatChangedMs > changeLimit) return false;
  return true;
}

double TakeFrameStep(FrameStep& step, uint64_t tick) {
  if (!step.started) {
    step.started = true;
    step.lastTick = tick;
  }
  // A tick that went backwards wraps to a huge step, which the free-running
  // clock skips like any other long step.
  const double dt = static_cast<double>(tick - step.lastTick) / 1000.0;
  step.lastTick = tick;
  return dt;
}

namespace {

// fmod(x + 0.5, 1) folded into [0, 1).
double PhaseOf(double x) {
  double p = std::fmod(x + 0.5, 1.0);
  if (p < 0.0) p += 1.0;
  // -tiny + 1 rounds to 1.0; that is the same point of the beat as 0.
  if (p >= 1.0) p = 0.0;
  return p;
}

}  // namespace

double MusicTempoPhase(double posMs, double firstBeatMs, double bpm) {
  // Any non-finite input gives 0.5; the tempo is clamped to 20..300. Position 1500, first beat
  // 500, 120 BPM: x = 2, phase 0.5.
  if (!std::isfinite(posMs) || !std::isfinite(firstBeatMs) || !std::isfinite(bpm)) return 0.5;
  const double x = (posMs - firstBeatMs) * std::clamp(bpm, 20.0, 300.0) / 60000.0;
  return PhaseOf(x);
}

bool IsBeatMapUsable(bool useBeatMap, std::span<const double> beats) {
  return useBeatMap && beats.size() >= 2;
}

BeatMapPoint MusicBeatMapPhase(double posMs, double syncOffsetMs, std::span<const double> beats) {
  const double t = posMs - syncOffsetMs;
  if (!std::isfinite(t) || beats.size() < 2) return {0.5, 0.0, false};
  const size_t n = beats.size();
  // Requires beats in ascending order. A time before the first beat or after the last extrapolates
  // from the nearest segment: beats {0, 500, 1000} and t = 1250 use segment 1, x = 1.5, position
  // 2.5.
  const size_t u = static_cast<size_t>(std::upper_bound(beats.begin(), beats.end(), t) - beats.begin());
  const size_t i = u == 0 ? 0 : (u == n ? n - 2 : u - 1);
  const double x = (t - beats[i]) / (beats[i + 1] - beats[i]);
  return {PhaseOf(x), static_cast<double>(i) + x, true};
}

double MusicBeatCount(double posMs, double syncOffsetMs, double firstBeatMs, double bpm) {
  return (posMs - syncOffsetMs - firstBeatMs) * bpm / 60000.0;
}

void TrackBeatCount(BeatCountTracker& tracker, double& beatCount, double beatPhase) {
  // d runs from 0 at each beat to 1; remainder keeps each step within half a beat, so d going from
  // 0.9 to 0.1 adds +0.2, not -0.8.
  const double d = (beatPhase - 0.5) - std::floor(beatPhase - 0.5);
  if (tracker.valid) beatCount += std::remainder(d - tracker.previous, 1.0);
  tracker.previous = d;
  tracker.valid = true;
}

CameraCueBeat UpdateBeatSource(double& beatPhase, double& beatCount, BeatCountTracker& tracker,
                               const BeatSourceInput& in) {
  const bool mapUsable = IsBeatMapUsable(in.useBeatMap, in.beatMap);
  bool havePosition = false;
  double mapPosition = 0.0;

  // Playback wins over the DJ clock; with neither, the phase is left as it is.
  if (in.playing) {
    if (mapUsable) {
      const BeatMapPoint p = MusicBeatMapPhase(in.posMs, in.syncOffsetMs, in.beatMap);
      beatPhase = p.phase;
      havePosition = p.finite;
      mapPosition = p.position;
    } else {
      beatPhase = MusicTempoPhase(in.posMs, in.firstBeatMs, in.bpm);
    }
  } else if (in.djMode && in.djLive) {
    beatPhase = DjClockPhase(in.dj, in.nowMs, in.djOffsetMs);
  }

  if (in.playing) {
    beatCount = MusicBeatCount(in.posMs, in.syncOffsetMs, in.firstBeatMs, in.bpm);
    // Invalidating the tracker makes tracking restart from the next phase without a jump once
    // playback stops.
    tracker.valid = false;
  } else {
    TrackBeatCount(tracker, beatCount, beatPhase);
  }

  // The cue position is the beat-map position when one was found, otherwise the count.
  return {havePosition ? mapPosition : beatCount, in.playing || (in.djMode && in.djLive)};
}

bool FreeRunningClockRuns(bool djMode, bool playing, const BounceSettings& settings, double dt) {
  if (djMode || playing) return false;
  const bool anyClass = settings.Enabled || settings.OtherVehicles || settings.AllPeople ||
                        settings.Vegetation || settings.Buildings || settings.StreetObjects;
  // A longer step, including a backwards tick's wrapped one, is skipped rather than jumping the
  // phase.
  return anyClass && dt <= 0.25;
}

double AdvanceFreeRunningPhase(double beatPhase, double dt, double bpm) {
  const double p = std::isfinite(beatPhase) ? beatPhase : 0.0;
  if (!std::isfinite(dt) || dt < 0.0 || !std::isfinite(bpm)) return p;
  // Phase 0.9, 0.1 s at 120 BPM: 1.1 wraps to 0.1. A non-finite phase restarts at 0; a negative or
  // non-finite step leaves it.
  double next = std::fmod(p + dt * std::clamp(bpm, 20.0, 300.0) / 60.0, 1.0);
  if (next < 0.0) next += 1.0;
  return next;
}

void StepFreeRunningClock(double& beatPhase, bool djMode, bool playing, const BounceSettings& settings,
                          double dt) {
  if (FreeRunningClockRuns(djMode, playing, settings, dt))
    beatPhase = AdvanceFreeRunningPhase(beatPhase, dt, settings.BPM);
}

std::string BeatMapLoadedLine(size_t beats) {
  return "loaded beat map: " + std::to_string(beats) + " beats";
}

std::string MusicUnavailableLine(int32_t mciError) {
  return "music unavailable MCI error=" + std::to_string(mciError) +
         "; visual fallback active; set MusicFile and reload (F7, or F11 menu in VC:MP)";
}

std::string HotkeyIgnoredLine(bool gameWindowInFront) {
  return std::string("hotkey ignored: ") + (gameWindowInFront ? "game paused" : "game window not in front");
}

}  // namespace beat
