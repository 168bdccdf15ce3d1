#pragma once
#include <cstdint>

#include "game/game_addr.h"

namespace game {

constexpr int kGameVersion10En = 100;
constexpr int kGameVersion11En = 110;
constexpr int kGameVersionSteam = 120;

// 100 (1.0 EN), 110 (1.1 EN), 120 (Steam) or 0: the build is recognised by the
// 32-bit value 0x53E58955 at one of three addresses, tested in that order.
// The answer is determined once and cached.
int QueryGameVersion();
// Forgets the cached answer (tests that swap the synthetic image).
void ResetGameVersionCache();

constexpr uint32_t kVersionMarkerValue = 0x53E58955;
constexpr GameAddr kVersionMarker10En = 0x667BF0;
constexpr GameAddr kVersionMarker11En = 0x667C40;
constexpr GameAddr kVersionMarkerSteam = 0x666BA0;

// The address in the running process: game module base - 0x400000 + address.
uintptr_t RebaseGameAddress(GameAddr address);

}  // namespace game
