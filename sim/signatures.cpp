// The pieces' signature adders, one row each (beside sim/scenario/pieces.cpp).
#include "sim/scenario_signatures.h"

namespace sim {

void AddDisplaySignatures(SignatureTable& t);  // sim/signatures_display.cpp
void AddDisplayCallers(CallerTable& t);
void AddClubSignatures(SignatureTable& t);
void AddClubCallers(CallerTable& t);
void AddCitySignatures(SignatureTable& t);
void AddTaxiSignatures(SignatureTable& t);  // sim/signatures_taxi.cpp
void AddTaxiCallers(CallerTable& t);
void AddLightSignatures(SignatureTable& t);  // sim/signatures_render.cpp
void AddRenderCallers(CallerTable& t);
void AddBridgeSignatures(SignatureTable& t);  // sim/signatures_bridge.cpp
void AddBridgeCallers(CallerTable& t);
void AddFrontendSignatures(SignatureTable& t);  // sim/signatures_frontend.cpp

const std::vector<void (*)(SignatureTable&)>& PieceSignatureAdders() {
  static const std::vector<void (*)(SignatureTable&)> adders = {
      &AddDisplaySignatures,
      &AddClubSignatures,
      &AddCitySignatures,
      &AddTaxiSignatures,
      &AddLightSignatures,
      &AddBridgeSignatures,
      &AddFrontendSignatures,
  };
  return adders;
}

// The pieces' adders of the game's own calls into code the plug-in replaces.
const std::vector<void (*)(CallerTable&)>& PieceCallerAdders() {
  static const std::vector<void (*)(CallerTable&)> adders = {
      &AddDisplayCallers,
      &AddTaxiCallers,
      &AddClubCallers,
      &AddRenderCallers,
      &AddBridgeCallers,
  };
  return adders;
}

}  // namespace sim
