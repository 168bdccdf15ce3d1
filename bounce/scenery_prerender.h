#pragma once
// The PreRender hook of the eight scenery vtables: plants, building parts and
// street objects squash and stretch along the world vertical on the beat
// while they stay planted. Each is scaled about a point at its base (the
// ground found under a building part or street object, the lowest vertex of
// a plant), by an amount capped so that its top never travels further than a
// set distance. Lights and coronas that the object registers during its
// stock PreRender follow the bounce through CurrentBounceFrame. The game's
// own entity PreRender runs exactly once on every path.
#include <cstdint>

#include "beat/bounce_curve.h"
#include "beat/bounce_settings.h"
#include "bounce/render_restore.h"
#include "game/entity.h"
#include "game/game_addr.h"
#include "game/patch.h"

namespace bounce {

void QL_THISCALL SceneryPreRenderHook(CEntity* entity);

// What a scenery entity is to the bounce.
enum class SceneryKind {
  None,          // never bounces (unknown model, no model info, ground)
  StageProp,     // an object of model 6000 to 6002: the club's (6002 is only logged)
  Plant,
  StreetObject,
  BuildingPart,  // a candidate: IsBounceableSceneryName decides
};
// The classification in its order: stage props, then unknown or ground
// models, plants (from the catalog), street objects, and the rest building
// candidates.
SceneryKind ClassifySceneryEntity(uint8_t entityType, int32_t model, bool isPlant, const CModelInfo* info);

// Scale pairs (horizontal, vertical) of the three classes for an object of
// the given height: the horizontal factor is always 1, and the amplitude is
// capped so the top travels at most the class's maximum displacement
// (buildings BuildingMaxDisplacement up to 10 m, street objects 0.75 m,
// plants VegetationMaxDisplacement up to 2 m). (1, 1) for a height that is
// not finite or too small.
beat::BounceScales BuildingBounceScales(double phase, const beat::BounceSettings& settings, float height);
beat::BounceScales StreetObjectBounceScales(double phase, const beat::BounceSettings& settings, float height);
beat::BounceScales VegetationBounceScales(double phase, const beat::BounceSettings& settings, float height);

// Runs the game's entity PreRender of the entity exactly once: through Run,
// with the given bounce as CurrentBounceFrame (null: cleared) and the previous
// value put back, or at the end of the scope when Run was never reached.
class StockPreRenderScope {
 public:
  explicit StockPreRenderScope(CEntity* entity) : entity_(entity) {}
  ~StockPreRenderScope() { Run(nullptr); }
  StockPreRenderScope(const StockPreRenderScope&) = delete;
  StockPreRenderScope& operator=(const StockPreRenderScope&) = delete;

  void Run(const BounceFrame* bounce);
  bool ran() const { return ran_; }

 private:
  CEntity* entity_;
  bool ran_ = false;
};

// The eight scenery classes' PreRender slots into the plan.
void InstallSceneryHooks(game::PatchPlan& plan);

}  // namespace bounce
