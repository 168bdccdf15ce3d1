#pragma once
// The private taxi's per-frame entry; it decides for itself whether the taxi runs.

namespace taxi {

void UpdatePrivateTaxi();

}  // namespace taxi
