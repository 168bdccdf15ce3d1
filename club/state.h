#pragma once
// What the private club keeps between frames: its [Club] switches (each 0 or
// 1) and what its hooks remember. One record, owned by the plug-in object and
// reached through Club().
#include <cstdint>

#include "core/bound_state.h"

namespace club {

struct ClubState {
  uint8_t LocalCrowd = 0;        // LocalCrowd: the club, and with it the city traffic and the private taxi
  uint8_t SyncDances = 0;        // SyncDances: dance sync
  uint8_t VideoDance = 0;        // VideoDance: video dances and their names
  uint8_t DebugDanceLabels = 1;  // DebugDanceLabels: dance labels over dancers, as read at load
  // The tick (ms) at which the scenery PreRender hook last drove a stage
  // prop's bounce; 0 = never.
  uint64_t StagePropPreRenderTick = 0;
};

inline ClubState& Club() { return core::BoundState<ClubState>::Get(); }

}  // namespace club
