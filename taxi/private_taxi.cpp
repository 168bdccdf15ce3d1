#include "taxi/private_taxi.h"

namespace taxi {

// The private taxi is not built yet: no step is read and no cab is driven.
void UpdatePrivateTaxi(const core::FrameContext&) {}

}  // namespace taxi
