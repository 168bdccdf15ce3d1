// The pieces of the world a scenario can ask for, one row each. A piece's
// fakes follow the base fakes in this order, and its frame steps run in it.
#include "sim/scenario/piece_options.h"
#include "sim/scenario/taxi_world.h"
#include "sim/scenario/world.h"

namespace scenario {

const std::vector<PieceKind>& PieceKinds() {
  static const std::vector<PieceKind> kinds = {
      {"taxi", TaxiPiece::Options, TaxiPiece::Fakes,
       [](World& w, const std::vector<std::string>& o) -> Piece* { return new TaxiPiece(w, o); }, "pools"},
  };
  return kinds;
}

const PieceKind* FindPieceKind(const std::string& keyword) {
  for (const PieceKind& k : PieceKinds())
    if (keyword == k.keyword) return &k;
  return nullptr;
}

bool PieceOptions(const std::string& keyword, std::vector<std::string>& options) {
  const PieceKind* kind = FindPieceKind(keyword);
  if (!kind) return false;
  options = kind->options();
  return true;
}

}  // namespace scenario
