/*
 * Computes the beat keys' plans from plain inputs: the beat mark picks DJ alignment, a phase
 * reset, a first-beat mark or a sync-offset mark from the mode, the music and the beat map, and
 * the amplitude and tempo steps clamp their new values. Every INI text goes through FormatFixed,
 * so the written numbers do not depend on the C runtime's printf.
 */
#include "beat/beat_mark.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace beat {

std::string FormatFixed(double value, int decimals) {
  // Room for the largest double in fixed notation with the three or four decimals used here, about
  // 315 characters.
  char buffer[400];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, r.ptr);
}

double NearestBeatTime(std::span<const double> beats, double t) {
  if (beats.empty() || !std::isfinite(t)) return 0.0;
  // lower_bound yields the first beat not below t; with beats 1000 and 1500 and t = 1250 both
  // distances are 250, so the later beat 1500 wins the tie.
  const auto it = std::lower_bound(beats.begin(), beats.end(), t);
  if (it == beats.begin()) return beats.front();
  if (it == beats.end()) return beats.back();
  const double later = *it;
  const double earlier = *(it - 1);
  return later - t <= t - earlier ? later : earlier;
}

double AlignDjOffset(double offsetMs, double phase, double bpm) {
  // Phase 0.5 is on the beat; at phase 0.6 and 120 BPM, p = 0.1 and the offset grows by 0.1 × 500
  // = 50 ms, while at phase 1.4 p - round(p) is -0.1 and it shrinks by 50 ms.
  const double p = phase - 0.5;
  return std::clamp(offsetMs + (p - std::round(p)) * 60000.0 / bpm, -5000.0, 5000.0);
}

BeatMarkPlan PlanBeatMark(const BeatMarkInput& in) {
  BeatMarkPlan plan;
  if (in.djMode) {
    // The negated comparison also refuses a NaN tempo.
    if (!in.djLive || !(in.dj.bpm > 0.0)) return plan;
    plan.action = BeatMarkAction::DjAlignment;
    plan.value = AlignDjOffset(in.djOffsetMs, DjClockPhase(in.dj, in.nowMs, in.djOffsetMs), in.dj.bpm);
    plan.writes.push_back({"DJClock", "OffsetMs", FormatFixed(plan.value, 3)});
    plan.helpText = "DJ beat alignment saved";
    return plan;
  }

  plan.setPhase = true;
  if (!in.playing) {
    plan.action = BeatMarkAction::PhaseReset;
    plan.settingsReason = "beat mark: squash beat phase reset";
    return plan;
  }
  if (IsBeatMapUsable(in.useBeatMap, in.beatMap)) {
    plan.action = BeatMarkAction::MarkSyncOffset;
    // The nearest beat is found at the position with the current sync offset removed: posMs 10030,
    // offset 20 and a beat at 10000 give 10030 - 10000 = 30.
    plan.value = in.posMs - NearestBeatTime(in.beatMap, in.posMs - in.syncOffsetMs);
    plan.writes.push_back({"Quorlatine", "MusicSyncOffsetMs", FormatFixed(plan.value, 4)});
  } else {
    plan.action = BeatMarkAction::MarkFirstBeat;
    plan.value = in.posMs;
    plan.writes.push_back({"Quorlatine", "MusicFirstBeatMs", FormatFixed(plan.value, 4)});
  }
  plan.settingsReason = "beat mark: current track position marked as squash beat";
  return plan;
}

SettingStepPlan PlanAmplitudeStep(double amplitude, int32_t direction) {
  SettingStepPlan plan;
  plan.apply = true;
  // Direction 0 counts as down; steps of 0.025 within 0..0.75.
  plan.amplitude = std::clamp(amplitude + (direction > 0 ? 0.025 : -0.025), 0.0, 0.75);
  plan.writes.push_back({"Quorlatine", "Amplitude", FormatFixed(plan.amplitude, 4)});
  plan.settingsReason = "amplitude changed";
  return plan;
}

SettingStepPlan PlanManualTempoStep(bool djMode, double bpm, int32_t direction) {
  SettingStepPlan plan;
  // In DJ mode the plan is left with apply false and no writes.
  if (djMode) return plan;
  plan.apply = true;
  plan.clearUseBeatMap = true;
  // Steps of 5 BPM within 20..300, and the beat map switch is written as "0.0000" before the BPM.
  plan.bpm = std::clamp(bpm + (direction > 0 ? 5.0 : -5.0), 20.0, 300.0);
  plan.writes.push_back({"Quorlatine", "MusicUseBeatMap", FormatFixed(0.0, 4)});
  plan.writes.push_back({"Quorlatine", "BPM", FormatFixed(plan.bpm, 4)});
  plan.settingsReason = "manual tempo changed; beat map disabled";
  return plan;
}

}  // namespace beat
