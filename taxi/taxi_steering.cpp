#include "taxi/taxi_steering.h"

// The private taxi is not built yet; no vehicle is its cab.
void WriteTaxiSteering(CVehicle*) {}
