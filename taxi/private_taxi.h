#pragma once
// The private taxi's per-frame entry; it decides for itself whether the taxi runs.
#include "core/frame_context.h"

namespace taxi {

void UpdatePrivateTaxi(const core::FrameContext& frame);

}  // namespace taxi
