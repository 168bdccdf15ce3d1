#pragma once
// The game data the crowd driver reads beyond its peds, each read only after
// its checks: the animation block and group tables, the streaming base of the
// animation blocks in the game's code, the model info table behind its code
// operand, the player table behind the local-player test's operand, pad 0,
// and an entity's model setter. Every answer is "not there" when a check
// fails, so that a game that is not laid out as expected gets no write.
#include <cstdint>
#include <optional>

#include "game/entity.h"
#include "game/pad.h"

namespace club {

// The animation block table, its block count and the association group
// table; nothing when the running build has no address for one of them.
struct AnimTables {
  uintptr_t blocks = 0;  // CAnimBlock[count]
  uintptr_t count = 0;   // i32
  uintptr_t groups = 0;  // address of the pointer to the group table
};
std::optional<AnimTables> KnownAnimTables();
// The block count; nothing when it cannot be read.
std::optional<int32_t> AnimBlockCount(const AnimTables& tables);
// The block's loaded byte is set (false when it cannot be read).
bool IsAnimBlockLoaded(const AnimTables& tables, int32_t block);
// The group table exists and the group's entry has been created.
bool IsAnimGroupCreated(const AnimTables& tables, int32_t group);

// The streaming id of animation block 0: the immediate of the instruction
// whose opcode 0x05 the game's code holds at the known place, when it is
// there and within 6500..100000.
std::optional<int32_t> AnimStreamBase();

// The model's entry in the game's model info table answers a loaded RW
// object.
bool IsModelLoaded(int32_t model);

// Player 0 of the game's player table, wherever the local-player test reads
// it; null when it cannot be read.
CPlayerInfo* LocalPlayerInfo();

// Pad 0, or null.
CPad* PadZero();

// Sets the entity's model index through the setter of its vtable; false when
// the vtable cannot be read.
bool SetEntityModel(CEntity* entity, int32_t model);

}  // namespace club
