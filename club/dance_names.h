#pragma once
// The names the club shows for its dances, and the floating label above a
// dancer that the club overlay draws.
#include <cstdint>

#include "game/entity.h"

namespace club {

// 227, 228, 229 and 231: the dances shown as video dances.
bool IsVideoDance(int32_t dance);

// The dance's name with its id; with [Club] VideoDance on the video dances
// have their own names. "Idle" for an id that is no dance.
const char16_t* DanceDisplayName(int32_t dance);

// Prints the label (or the dance's name when label is null) 1.15 m above a
// living ped, when that point is on screen between 1 and 32 m away and below
// the overlay's top band (45 vertical units; a unit is the screen height /
// 448). The caller has set the font.
void DrawDanceLabel(CPed* ped, int32_t dance, const char16_t* label, float verticalUnit);

}  // namespace club
