#pragma once
// The export of the game's road graph for the outside controller.
#include <cstdint>

namespace taxi {

// Called every taxi frame; tries the export at most every 2000 ms until it
// has succeeded once.
void UpdateTaxiRoadGraphExport(uint64_t now);

}  // namespace taxi
