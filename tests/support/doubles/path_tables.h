#pragma once
// The game's path tables as the synthetic game writes them: path nodes of
// 20 bytes (position in eighths of a metre, first link slot, link count and
// flags), the link slots (neighbour node and car-path link, 16 bits each)
// and the car-path links of 12 bytes (centre, node, direction in hundredths,
// lane byte), at their 1.0 EN addresses.
#include <cstdint>
#include <vector>

#include "game/rw_types.h"
#include "sim/synthetic_game.h"

namespace sim {

// Metres as the tables store them: eighths, in a signed 16-bit word.
uint16_t PathEighths(float metres);

void WritePathNodePosition(SyntheticGame& game, int32_t node, game::RwV3d at);
// The node's link slots from firstSlot on (one per neighbour, its car-path
// link beside it; -1 for none), the count in the low bits of byte 16 with
// flagBits above it and the second flag byte; the slot after the node's.
int32_t WritePathNodeLinks(SyntheticGame& game, int32_t node, int32_t firstSlot, const std::vector<int32_t>& neighbours,
                           const std::vector<int32_t>& links, uint8_t flagBits = 0, uint8_t flags2 = 0);
void WriteCarPathLink(SyntheticGame& game, int32_t link, float centreX, float centreY, int32_t node, int8_t directionX,
                      int8_t directionY, uint8_t lanes);

}  // namespace sim
