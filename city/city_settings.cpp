#include "city/city_settings.h"

uint8_t ExperimentalLocalTraffic = 0;
