#include "bounce/scenery_state.h"

bool VegetationCatalogReady = false;
uint64_t BuildingGroupNextUpdateMs = 0;
