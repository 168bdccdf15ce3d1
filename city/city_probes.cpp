#include "city/city_probes.h"

#include "city/state.h"

namespace city {

// The code checks themselves are not built yet: a verdict stays as it was
// found, and an undecided one answers no.
bool ProbeVehicleHealthLayout() { return City().probes.vehicleHealthLayout == kProbeYes; }
bool ProbeCarFix() { return City().probes.carFix == kProbeYes; }
bool ProbeRailSpawnFunctions() { return City().probes.railSpawn == kProbeYes; }

}  // namespace city
