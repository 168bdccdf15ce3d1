#pragma once
// Which model ids are plants, decided once over the whole model info table
// so that the per-entity plant test is one byte lookup. A configuration load
// clears VegetationCatalogReady (beat/scenery_state.h) and the catalog is
// rebuilt at its next use.
#include <cstdint>

#include "bounce/records.h"
#include "game/entity.h"

namespace bounce {

constexpr uint64_t kVegetationCatalogRetryMs = 2000;

// Whether the entity's model is a plant; builds the catalog first when it is
// not ready and its retry time has come. While no model name is loaded yet
// the catalog stays empty and is tried again every 2 s; meanwhile nothing is
// a plant.
bool RefreshVegetationCatalog(const CEntity* entity);

}  // namespace bounce
