#pragma once
// The club camera cues, scheduled once per drawn frame on the beat: position
// is the beat-map position while a track with a usable beat map plays, else
// BeatCount; valid while music plays or the DJ clock is live.
#include <cstdint>
#include <optional>
#include <string>

#include "club/records.h"

namespace club {

// One cue for the outside camera director.
struct CameraCue {
  uint32_t shot = 0;  // 1..6, never the previous cue's
  uint32_t bars = 0;  // 2 or 4
  double beat = 0.0;
};

// One step of the schedule: armed on the first usable beat for the start of
// the bar after next, and again after a step back of more than 0.2 beats or
// a jump of more than 2; a cue when the armed beat is reached. Disarmed while
// cues are off or the beat is unusable. seed starts the generator.
std::optional<CameraCue> StepCameraCues(CameraCueSchedule& schedule, bool cuesOn, double beat, bool usable,
                                        uint32_t seed);

// "<ms> <shot> <bars> <beat>".
std::string FormatCameraCue(uint64_t ms, const CameraCue& cue);

void ScheduleCameraCue(double beatPosition, bool valid);

// Forgets the next cue beat; the schedule arms again from the next usable beat.
void DisarmCameraCues();

}  // namespace club
