// The pieces' signature adders, one row each (beside sim/scenario/pieces.cpp).
#include "sim/scenario_signatures.h"

namespace sim {

void AddTaxiSignatures(SignatureTable& table);

const std::vector<void (*)(SignatureTable&)>& PieceSignatureAdders() {
  static const std::vector<void (*)(SignatureTable&)> adders = {
      AddTaxiSignatures,
  };
  return adders;
}

}  // namespace sim
