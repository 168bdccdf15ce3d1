#include "taxi/taxi_steering.h"

#include "bounce/extension_points.h"

// The private taxi is not built yet; no vehicle is its cab.
void WriteTaxiSteering(CVehicle*) {}

void RegisterTaxiSteering() { AddTransportPreRenderBefore(&WriteTaxiSteering); }
