#pragma once
// The game's pools as the synthetic game lays them out (entries, one flag
// byte a slot with the free bit and a reuse count, the size), and a vehicle
// as the game leaves one standing in the world. Shared by the scenes that
// bring pools of their own.
#include <cstdint>

#include "game/entity.h"
#include "game/pool.h"
#include "game/rw_types.h"
#include "sim/synthetic_game.h"

namespace sim {

// An empty pool of `slots` entries of `entrySize` bytes; its arrays too.
game::Pool* MakePool(SyntheticGame& game, int32_t slots, uint32_t entrySize, uint8_t*& entries, uint8_t*& flags);
// Takes the first free slot, zeroed: its flag byte counts one more reuse.
// Null when the pool is full.
uint8_t* TakeSlot(uint8_t* entries, uint8_t* flags, int32_t slots, uint32_t entrySize);
// The slot of an entry becomes free again.
void FreeSlot(const uint8_t* entries, uint8_t* flags, uint32_t entrySize, const void* entry);
// The handle of an entry in use (index and flag byte).
int32_t HandleOfSlot(const uint8_t* entries, const uint8_t* flags, uint32_t entrySize, const void* entry);

// A vehicle of the model standing still at the position: simple status,
// seen and colliding, upright facing +y, health 1000.
void StandVehicle(CVehicle* vehicle, int16_t model, game::RwV3d position);

}  // namespace sim
