#include "taxi/road_graph.h"

namespace taxi {

// The road graph export is not built yet: nothing is written.
void UpdateTaxiRoadGraphExport(uint64_t) {}

}  // namespace taxi
