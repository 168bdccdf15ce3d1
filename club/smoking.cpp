#include "club/smoking.h"

namespace club {

// Smoking props arrive with the club crowd; until then no ped smokes.
void UpdateSmokingInference(const core::FrameContext&) {}

}  // namespace club
