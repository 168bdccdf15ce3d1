#include "city/city_settings.h"

namespace city {

uint8_t ExperimentalLocalTraffic = 0;

}  // namespace city
