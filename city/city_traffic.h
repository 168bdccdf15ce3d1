#pragma once
// The local city traffic's per-frame entry; it decides for itself whether the traffic runs.
void UpdateCityTraffic();
