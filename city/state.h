#pragma once
// What the city traffic keeps between frames. One record, owned by the
// plug-in object and reached through City().
#include <cstdint>
#include <vector>

#include "club/records.h"
#include "core/bound_state.h"

namespace city {

struct CityState {
  // [City] ExperimentalLocalTraffic (0 or 1); club control may switch it at
  // run time without writing the INI file.
  uint8_t ExperimentalLocalTraffic = 0;
  // The walkers' and seated drivers' records; empty until the city traffic
  // places any.
  std::vector<club::ActorRecord> CityActors;
};

inline CityState& City() { return core::BoundState<CityState>::Get(); }

}  // namespace city
