#pragma once
// One walker put on a pavement ahead of the player: a free entry of the 25
// walker entries of CityActors gets a new game ped, or has its hidden one
// shown again, and the game's own ped behaviour takes it from there. No
// rollback: an attempt makes or shows exactly one walker, or changes nothing.
#include <array>
#include <cstdint>

#include "game/entity.h"

namespace city {

// The walker models used in turn.
inline constexpr std::array<int16_t, 21> CityWalkerModels = {9,  11, 12, 13, 14, 15, 17, 21, 22, 27, 31,
                                                              33, 39, 45, 49, 51, 53, 55, 57, 65, 67};

// Models 25, 26 and 45 are not placed in the rectangle x -460..-220,
// y -640..-440 (bounds included).
bool IsExcludedWalkerSpot(int32_t model, float x, float y);

void SpawnCityWalker(CPed* player);

}  // namespace city
