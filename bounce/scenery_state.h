#pragma once
// Scenery state that a configuration load resets, so that changed settings
// take effect at once.
#include <cstdint>

namespace bounce {

// The vegetation catalog over all model ids is built; cleared to rebuild it on
// its next use.
extern bool VegetationCatalogReady;
// Tick (ms) of the next building group update; 0 updates at once.
extern uint64_t BuildingGroupNextUpdateMs;

}  // namespace bounce
