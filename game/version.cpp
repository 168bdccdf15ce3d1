/*
 * Detects the running build once by probing marker addresses in order and caches the answer in an
 * atomic, where -1 means not yet known and 0 means unrecognised.
 */
#include "game/version.h"

#include <atomic>

#include "platform/memory.h"
#include "platform/module.h"

namespace game {
namespace {

std::atomic<int> g_version{-1};

bool HoldsMarker(GameAddr at) {
  uintptr_t p = RebaseGameAddress(at);
  platform::MemoryRegionInfo info;
  if (!platform::QueryMemory(p, info) || !platform::IsReadableProtection(info.state, info.protect)) return false;
  // The marker's four bytes must lie wholly inside the one region whose protection was checked, so
  // the read never runs into an unchecked neighbour.
  if (p + 4 > info.base + info.size) return false;
  return ReadGame<uint32_t>(p) == kVersionMarkerValue;
}

}  // namespace

uintptr_t RebaseGameAddress(GameAddr address) {
  // Example: with the module at 0x1400000, the build address 0x667BF0 maps to 0x1667BF0.
  return platform::GameModuleBase() - 0x400000u + static_cast<uintptr_t>(address);
}

int QueryGameVersion() {
  int v = g_version.load();
  if (v >= 0) return v;
  if (HoldsMarker(kVersionMarker10En))
    v = kGameVersion10En;
  else if (HoldsMarker(kVersionMarker11En))
    v = kGameVersion11En;
  else if (HoldsMarker(kVersionMarkerSteam))
    v = kGameVersionSteam;
  else
    v = 0;
  g_version.store(v);
  return v;
}

void ResetGameVersionCache() { g_version.store(-1); }

}  // namespace game
