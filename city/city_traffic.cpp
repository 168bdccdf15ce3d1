#include "city/city_traffic.h"

namespace city {

// The city traffic is not built yet: no car or walker is spawned.
void UpdateCityTraffic(const core::FrameContext&) {}

}  // namespace city
