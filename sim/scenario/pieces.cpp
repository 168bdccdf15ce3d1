// The pieces of the world a scenario can ask for, one row each. A piece's
// fakes follow the base fakes in this order, and its frame steps run in it.
#include "sim/scenario/world.h"

namespace scenario {

const std::vector<PieceKind>& PieceKinds() {
  static const std::vector<PieceKind> kinds = {
  };
  return kinds;
}

const PieceKind* FindPieceKind(const std::string& keyword) {
  for (const PieceKind& k : PieceKinds())
    if (keyword == k.keyword) return &k;
  return nullptr;
}

}  // namespace scenario
