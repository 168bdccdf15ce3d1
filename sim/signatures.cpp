// The pieces' signature adders, one row each (beside sim/scenario/pieces.cpp).
#include "sim/scenario_signatures.h"

namespace sim {

const std::vector<void (*)(SignatureTable&)>& PieceSignatureAdders() {
  static const std::vector<void (*)(SignatureTable&)> adders = {
  };
  return adders;
}

}  // namespace sim
