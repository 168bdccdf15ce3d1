#pragma once
#include <cstdint>

namespace city {

// [City] ExperimentalLocalTraffic (0 or 1); club control may switch it at run
// time without writing the INI file.
extern uint8_t ExperimentalLocalTraffic;

}  // namespace city
