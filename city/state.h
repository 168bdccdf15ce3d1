#pragma once
// What the city traffic keeps between frames. One record, owned by the
// plug-in object and reached through City().
#include <cstdint>

#include "core/bound_state.h"

namespace city {

struct CityState {
  // [City] ExperimentalLocalTraffic (0 or 1); club control may switch it at
  // run time without writing the INI file.
  uint8_t ExperimentalLocalTraffic = 0;
};

inline CityState& City() { return core::BoundState<CityState>::Get(); }

}  // namespace city
