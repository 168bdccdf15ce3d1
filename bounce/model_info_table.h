#pragma once
// The game's model info pointer table, which VC:MP may have moved: the
// vehicle class test, the ground anchor's collision box and the scenery
// classification all look models up through it.
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"

namespace bounce {

// The table in use: 6500 pointers, one per model id. Logs
// "scenery model info table 0x%08X%s" whenever its decision changes.
const game::Ptr32<CModelInfo>* GetModelInfoTable();

// The model info of a model id, or null (outside 0..6499 or no entry).
CModelInfo* FindModelInfo(int32_t model);

}  // namespace bounce
