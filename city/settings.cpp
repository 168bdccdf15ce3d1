/*
 * Reads the [City] switch into the shared city state.
 */
#include "city/settings.h"

#include "city/state.h"

namespace city {

void LoadSettings(const core::IniReader& ini) {
  City().ExperimentalLocalTraffic = ini.Switch("City", "ExperimentalLocalTraffic", 0);
}

}  // namespace city
