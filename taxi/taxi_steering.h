#pragma once
// The private taxi's render-time steering: called for every transport vehicle
// just before the game's PreRender of it; acts only on the taxi's cab.

struct CVehicle;

namespace taxi {

// Defined with the cab's presentation.
void WriteTaxiSteering(CVehicle* vehicle);
// Puts WriteTaxiSteering in front of every transport PreRender.
void RegisterTaxiSteering();

}  // namespace taxi
