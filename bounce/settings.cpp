/*
 * A configuration load clears the catalog-ready flag and zeroes the next building group tick in
 * the shared bounce state.
 */
#include "bounce/settings.h"

#include "bounce/state.h"

namespace bounce {

void OnConfigReloaded() {
  Bounce().VegetationCatalogReady = false;
  Bounce().BuildingGroupNextUpdateMs = 0;
}

}  // namespace bounce
