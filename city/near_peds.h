#pragma once
// Every game ped keeps a list of up to ten peds near it and a 16-bit count,
// which the game's own ped code walks. City traffic adds and takes away peds
// every few frames, and a list can end up with a hole inside its count, a
// ped the pool no longer holds, or a count above ten. The sanitiser keeps
// exactly the entries that are live peds, packed to the front, on every
// city tick, once the game's code has shown where the list lies.
#include <cstdint>

namespace city {

// Repairs the near-ped list of every live ped of the pool; nothing at all
// until the near-ped layout probe is ready. Logs the repairs at most every
// 10 s.
void SanitizeNearPedLists();

// Keeps the entries of the ten-pointer list that are in the live ped list
// (CityState::nearPeds), in their order, clears the rest and writes the
// count. Answers whether it wrote; a list that needs no change is not
// written.
bool FilterNearPedList(uint32_t* list, uint16_t* count);

}  // namespace city
