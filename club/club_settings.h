#pragma once
// [Club] switches that LoadConfig fills (each 0 or 1).
#include <cstdint>

namespace club {

extern uint8_t LocalCrowd;        // LocalCrowd: the club, and with it the city traffic and the private taxi
extern uint8_t SyncDances;        // SyncDances: dance sync
extern uint8_t VideoDance;        // VideoDance: video dances and their names
extern uint8_t DebugDanceLabels;  // DebugDanceLabels: dance labels over dancers, as read at load

}  // namespace club
