/*
 * Turns the beat into camera cues for an outside director. ScheduleCameraCue steps the schedule in
 * Club().cameraCue with the cue switch, the beat and the tick count as seed. Each cue becomes a
 * text line sent through SendClubEventLine to the camera event file. DisarmCameraCues clears the
 * armed beat so the next usable beat re-arms it.
 */
#include "club/camera_cues.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "club/club_events.h"
#include "club/state.h"
#include "core/text_format.h"
#include "net/session_channel.h"
#include "platform/clock.h"

namespace club {

namespace {

constexpr double kBeatsPerBar = 4.0;
constexpr double kBackStepBeats = 0.2;
constexpr double kJumpBeats = 2.0;
constexpr uint32_t kShots = 6;
constexpr uint32_t kLongCueBit = 0x100;

// Linear congruential step; unsigned arithmetic wraps modulo 2^32.
uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

// The bar index, for example beat 9.5 is bar 2.
double BarStart(double beat) { return std::floor(beat / kBeatsPerBar); }

}  // namespace

std::optional<CameraCue> StepCameraCues(CameraCueSchedule& s, bool cuesOn, double beat, bool usable, uint32_t seed) {
  if (!cuesOn || !usable || !std::isfinite(beat) || beat < 0.0) {
    s.nextCueBeat = -1.0;
    return std::nullopt;
  }
  // Arming at beat 9.5 gives (2 + 2) * 4 = beat 16, the start of the bar after next.
  if (s.nextCueBeat < 0.0 || beat < s.lastBeat - kBackStepBeats || beat > s.lastBeat + kJumpBeats)
    s.nextCueBeat = (BarStart(beat) + 2.0) * kBeatsPerBar;
  s.lastBeat = beat;
  if (beat < s.nextCueBeat) return std::nullopt;

  // The seed is taken only while the state is 0, so later seeds are ignored.
  if (s.randomState == 0) s.randomState = seed;
  CameraCue cue;
  cue.shot = Next(s.randomState) % kShots + 1;
  // A repeat moves to the next shot, and 6 wraps to 6 % 6 + 1 = 1.
  if (cue.shot == s.lastShot) cue.shot = cue.shot % kShots + 1;
  cue.bars = (Next(s.randomState) & kLongCueBit) ? 4 : 2;
  cue.beat = beat;
  s.lastShot = cue.shot;
  // A 2-bar cue at beat 16.3 sets the next cue to (4 + 2) * 4 = beat 24.
  s.nextCueBeat = (BarStart(beat) + cue.bars) * kBeatsPerBar;
  return cue;
}

std::string FormatCameraCue(uint64_t ms, const CameraCue& cue) {
  char head[64];
  std::snprintf(head, sizeof(head), "%" PRIu64 " %u %u ", ms, static_cast<unsigned>(cue.shot),
                static_cast<unsigned>(cue.bars));
  return head + core::FormatDefaultDouble(cue.beat);
}

void ScheduleCameraCue(double beatPosition, bool valid) {
  const uint64_t now = platform::TickCount64();
  const std::optional<CameraCue> cue =
      StepCameraCues(Club().cameraCue, Club().control.cameraCues != 0, beatPosition, valid, static_cast<uint32_t>(now));
  if (!cue) return;
  SendClubEventLine(net::kTagClubCameraEvent, Club().cameraEventFile, FormatCameraCue(now, *cue));
}

void DisarmCameraCues() { Club().cameraCue.nextCueBeat = -1.0; }

}  // namespace club
