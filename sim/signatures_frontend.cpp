// The front end's fakes as the plug-in calls them (sim/scenario/frontend_world.h).
#include <cstdint>

#include "sim/scenario_signatures.h"

namespace sim {

void AddFrontendSignatures(SignatureTable& t) { t["music volume setter"] = R<void(void*, uint8_t)>(); }

}  // namespace sim
