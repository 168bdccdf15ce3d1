#pragma once
// The game's object pool as the stage props see it: 416-byte entries, read
// only after the pool's checks.
#include <cstdint>
#include <optional>

#include "game/pool.h"

struct CEntity;

namespace club {

// The pool, when it is there and holds 1 to 20000 slots.
std::optional<game::PoolView> ReadObjectPool();

// The pool handle of a live entry of the game's object pool; -1 otherwise
// (a null pointer or no readable pool included).
int32_t ObjectPoolHandle(const CEntity* entity);

}  // namespace club
