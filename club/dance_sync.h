#pragma once
// Keeps the club dancers on the beat, once per game-process frame: every ped
// that plays a "strip" dance 227..232 has its animation speed steered so that
// its dance cycle stays locked to the beat count, each at its own beat
// offset; "QuorlatineClubDance.json" reports the pass at most once a second.
#include <cstdint>
#include <string>

#include "core/frame_context.h"

namespace club {

void UpdateDanceSync(const core::FrameContext& frame);

// The beats one cycle of a dance takes: the video dances have their own, the
// others four per two seconds of animation (rounded), 4 to 32.
int32_t DanceCycleBeats(int32_t dance, float lengthSeconds, bool videoDance);

// The speed that brings an association of length L at the current time onto
// its target phase. error is the cycle error it corrects (-0.5..0.5).
struct DanceSpeed {
  float speed;
  double error;
};
DanceSpeed ComputeDanceSpeed(double beatCount, int32_t slot, int32_t cycleBeats, float length, float currentTime,
                             double tempo, bool paused);

// {"dancers":N,"bpm":B,"beat":X,"mean_cycle_error":E}; a number JSON cannot
// spell is null.
std::string FormatClubDanceStatus(uint32_t dancers, double bpm, double beat, double meanCycleError);
void FormatClubDanceStatus(uint32_t dancers, double bpm, double beat, double meanCycleError, std::string& out);

}  // namespace club
