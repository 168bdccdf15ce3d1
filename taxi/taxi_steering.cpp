#include "taxi/taxi_steering.h"

#include "bounce/extension_points.h"

namespace taxi {

// The private taxi is not built yet; no vehicle is its cab.
void WriteTaxiSteering(CVehicle*) {}

void RegisterTaxiSteering() { bounce::AddTransportPreRenderBefore(&WriteTaxiSteering); }

}  // namespace taxi
