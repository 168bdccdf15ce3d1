// The pieces of the world a scenario can ask for, one row each. A piece's
// fakes follow the base fakes in this order, and its frame steps run in it.
// The camera follows the player whichever piece placed him (the club, the
// city, the taxi's street), so it builds after them.
#include "sim/scenario/bridge_world.h"
#include "sim/scenario/camera_world.h"
#include "sim/scenario/city_world.h"
#include "sim/scenario/club_world.h"
#include "sim/scenario/cutscene_world.h"
#include "sim/scenario/display_world.h"
#include "sim/scenario/lights_world.h"
#include "sim/scenario/frontend_world.h"
#include "sim/scenario/piece_options.h"
#include "sim/scenario/pools_world.h"
#include "sim/scenario/taxi_world.h"
#include "sim/scenario/world.h"

namespace scenario {

const std::vector<PieceKind>& PieceKinds() {
  static const std::vector<PieceKind> kinds = {
      PoolsPiece::Kind(),
      DisplayPiece::Kind(),
      {"club", &ClubOptions, &ClubFakes, &MakeClub, "pools", &ClubData},
      CityPiece::Kind(),
      TaxiPiece::Kind(),
      CameraPiece::Kind(),
      LightsPiece::Kind(),
      CutscenePiece::Kind(),
      BridgePiece::Kind(),
      FrontendPiece::Kind(),
  };
  return kinds;
}

const PieceKind* FindPieceKind(const std::string& keyword) {
  for (const PieceKind& k : PieceKinds())
    if (keyword == k.keyword) return &k;
  return nullptr;
}

std::vector<std::string> PieceDataNames() {
  std::vector<std::string> names;
  for (const PieceKind& k : PieceKinds())
    if (k.data)
      for (std::string& n : k.data()) names.push_back(std::move(n));
  return names;
}

bool PieceOptions(const std::string& keyword, std::vector<std::string>& options) {
  const PieceKind* kind = FindPieceKind(keyword);
  if (!kind) return false;
  options = kind->options();
  return true;
}

}  // namespace scenario
