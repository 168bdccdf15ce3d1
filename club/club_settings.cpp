/*
 * Defaults until LoadConfig runs: only the dance labels start on.
 */
#include "club/club_settings.h"

namespace club {

uint8_t LocalCrowd = 0;
uint8_t SyncDances = 0;
uint8_t VideoDance = 0;
uint8_t DebugDanceLabels = 1;

}  // namespace club
