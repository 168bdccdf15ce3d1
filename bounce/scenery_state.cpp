/*
 * Definitions of the two namespace-scope scenery flags the header declares, both starting cleared.
 */
#include "bounce/scenery_state.h"

namespace bounce {

bool VegetationCatalogReady = false;
uint64_t BuildingGroupNextUpdateMs = 0;

}  // namespace bounce
