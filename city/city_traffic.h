#pragma once
// The local city traffic's per-frame entry; it decides for itself whether the traffic runs.
#include "core/frame_context.h"

namespace city {

void UpdateCityTraffic(const core::FrameContext& frame);

}  // namespace city
