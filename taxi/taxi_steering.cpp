/*
 * Registers the cab's steering write to run before every transport vehicle's PreRender.
 */
#include "taxi/taxi_steering.h"

#include "bounce/extension_points.h"
#include "taxi/cab_presentation.h"

namespace taxi {

void RegisterTaxiSteering() { bounce::AddTransportPreRenderBefore(&WriteTaxiSteering); }

}  // namespace taxi
