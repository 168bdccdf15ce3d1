// The pieces of the world a scenario can ask for, one row each. A piece's
// fakes follow the base fakes in this order, and its frame steps run in it.
#include "sim/scenario/club_world.h"
#include "sim/scenario/piece_options.h"
#include "sim/scenario/pools_world.h"
#include "sim/scenario/world.h"

namespace scenario {

const std::vector<PieceKind>& PieceKinds() {
  static const std::vector<PieceKind> kinds = {
      {"pools", [] { return std::vector<std::string>{}; }, &PoolsFakes, &MakePools},
      {"club", &ClubOptions, &ClubFakes, &MakeClub, "pools"},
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
