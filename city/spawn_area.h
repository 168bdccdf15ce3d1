#pragma once
// Tests of a candidate spawn point against what is already on the road:
// the cabs near the player and their routes, the cars spawned in the last
// seconds, and link pairs whose cars failed to settle.
#include <cstdint>

#include "city/records.h"

namespace city {

// False (and counted as a cab-route skip) when a tracked cab at about the
// point's height is within 35 m, or the point lies on a moving cab's way:
// 10 m behind to 130 m ahead and less than 9 m to either side.
bool IsClearOfCabs(const CityVec3& point);

// False when a car spawned in the last 8 s stands within 8 m and 6 m of
// height of the point.
bool IsClearOfRecentSpawns(const CityVec3& point, uint64_t now);
// Remembers a spawn for the test above (a ring of the last 16).
void NoteRecentSpawn(const CityVec3& point, uint64_t now);

// How often cars spawned between these two links failed to settle; 0 for a
// pair never recorded.
uint32_t BadLinkPairCount(int32_t a, int32_t b);

}  // namespace city
