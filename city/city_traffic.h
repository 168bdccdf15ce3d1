#pragma once
// The local city traffic's per-frame entry; it decides for itself whether the traffic runs.

namespace city {

void UpdateCityTraffic();

}  // namespace city
