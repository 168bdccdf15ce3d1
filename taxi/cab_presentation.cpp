#include "taxi/cab_presentation.h"

namespace taxi {

// The cab's presentation is not built yet: no driver is seated and no
// figures are gathered.
void UpdateCosmeticDriver() {}
void RemoveCosmeticDriver(std::string_view) {}
std::string TakeTaxiAnswerTail() { return {}; }

}  // namespace taxi
