#include "taxi/entry_hooks.h"

namespace taxi {

// The entry and exit hooks are not built yet: nobody is ever locked in, and
// the radar blips are not logged.
bool IsTaxiPassengerLocked(CPed*) { return false; }
void LogRadarBlips() {}

}  // namespace taxi
