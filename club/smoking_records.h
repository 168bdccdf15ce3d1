#pragma once
// What the cosmetic smoking keeps between frames: one entry per slot of the
// game's ped pool, and when the status file is next due.
#include <cstdint>
#include <vector>

#include "game/entity.h"

namespace club {

struct SmokingPed {
  CPed* ped = nullptr;  // null when the slot tracks none
  int32_t handle = -1;
  uint64_t idleSince = 0;  // first tick of the current idle stretch; 0 = not idle
  uint64_t nextTipSmoke = 0;
  uint64_t nextExhale = 0;
  uint8_t active = 0;  // the smoking animation was started on this ped
};

struct SmokingState {
  std::vector<SmokingPed> peds;  // resized to the ped pool every frame
  uint64_t nextStatusWrite = 0;
};

}  // namespace club
