#include "city/city_traffic.h"

// The city traffic is not built yet: no car or walker is spawned.
void UpdateCityTraffic() {}
