#pragma once
// The scenery tests' fixture: the render world on a started plug-in, with
// named model infos, scenery entities whose meshes are boxes, the game's
// entity PreRender as a fake that records what it saw, and the game's ground
// trace as a fake over a few horizontal surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "beat/beat_clock.h"
#include "bounce/building_groups.h"
#include "bounce/scenery_ground.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "game/call.h"
#include "game/entity.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/render_fixture.h"

using namespace beat;
using namespace bounce;
using namespace game;
using namespace profiles;

namespace scenery_test {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;
using render_test::Placement;
using render_test::RwWorld;
using render_test::SameBytes;

using render_test::BoxVertices;

inline BoundsBox Box(float x0, float y0, float z0, float x1, float y1, float z1) { return {x0, y0, z0, x1, y1, z1}; }

// A horizontal surface of the collision world: what the ground trace hits.
struct Surface {
  const CEntity* entity;
  float z;
  float normalZ;
  float minX = -1e9f, minY = -1e9f, maxX = 1e9f, maxY = 1e9f;
};

// What the game's entity PreRender saw on one call.
struct StockCall {
  CEntity* entity;
  const BounceFrame* bounce;  // CurrentBounceFrame during the call
  BounceFrame bounceCopy;
  RwMatrix modelling;         // the entity's frame matrix at the call
};

class SceneryTest : public render_test::StartedRenderTest {
 protected:
  void SetUp() override { StartScenery(sim::Build::Steam); }

  void StartScenery(sim::Build build) {
    Start(build);
    if (HasFatalFailure()) return;
    platform::host::SetTickMs(100000);
    stock_.clear();
    surfaces_.clear();
    traceStarts_.clear();
    game_->RegisterFunction<void(CEntity*)>(game::Resolve(game::Sym::EntityPreRender), [this](CEntity* e) {
      StockCall call{e, bounce::Bounce().CurrentBounceFrame, {}, {}};
      if (bounce::Bounce().CurrentBounceFrame) call.bounceCopy = *bounce::Bounce().CurrentBounceFrame;
      if (RwFrame* f = FrameOf(e)) call.modelling = f->modelling;
      stock_.push_back(call);
      if (onStock) onStock(e);
    });
    game_->RegisterFunction<bounce::GroundTraceSignature>(
        game::Resolve(game::Sym::GroundTrace),
        [this](const RwV3d* p, float lowest, GroundTraceHit* hit, game::Ptr32<CEntity>* entity, bool buildings,
               bool vehicles, bool peds, bool objects, bool dummies, bool seeThrough, uint32_t last) {
          EXPECT_TRUE(bounce::Bounce().SceneryTraceAllowed);
          EXPECT_TRUE(buildings && !vehicles && !peds && !objects && !dummies && seeThrough && last == 0);
          EXPECT_EQ(lowest, -1000.0f);
          traceStarts_.push_back(*p);
          const Surface* best = nullptr;
          for (const Surface& s : surfaces_)
            if (p->x >= s.minX && p->x <= s.maxX && p->y >= s.minY && p->y <= s.maxY && s.z <= p->z &&
                s.z >= lowest && (!best || s.z > best->z))
              best = &s;
          if (!best) return false;
          hit->position = {p->x, p->y, best->z};
          hit->normal = {0.0f, 0.0f, best->normalZ};
          entity->set(best->entity);
          return true;
        });
  }

  static RwFrame* FrameOf(const CEntity* e) {
    if (!e || !e->rwObject) return nullptr;
    return e->rwObject->parent.get();
  }

  CModelInfo* Model(int16_t id, const char* name, uint8_t type = 1, uint8_t flags42 = 0) {
    return Scene().Model(id, name, type, flags42);
  }
  CEntity* Entity(uint8_t type, int16_t model, RwV3d pos, RwV3d lo, RwV3d hi, RwFrame* parent = nullptr,
                  void* at = nullptr) {
    return Scene().Entity(type, model, pos, lo, hi, parent, at);
  }

  // The game drawing the entity: slot 12 of a scenery vtable.
  void Draw(CEntity* e, size_t vtable = 0) {
    game::CallGameThis<void(CEntity*)>(
        game_->ReadU32(game::ResolveGameAddress(profiles::Verified().SceneryVtables[vtable]) + 0x30), e);
  }

  // The log lines of the scenery bounce, the vegetation catalog and the
  // building groups, in order.
  std::vector<std::string> SceneryLog() const {
    static const char* const kPrefixes[] = {"plant bounce",          "building bounce", "scenery held still",
                                            "vegetation",            "street objects",  "buildings use",
                                            "repeated scenery",      "scenery groups",  "shared building",
                                            "Malibu room group"};
    std::vector<std::string> out;
    for (const std::string& t : Log())
      for (const char* p : kPrefixes)
        if (t.rfind(p, 0) == 0) {
          out.push_back(t);
          break;
        }
    return out;
  }
  size_t CountLog(const std::string& text) const {
    const std::vector<std::string> log = Log();
    return static_cast<size_t>(std::count(log.begin(), log.end(), text));
  }

  std::vector<StockCall> stock_;
  std::vector<Surface> surfaces_;
  std::vector<RwV3d> traceStarts_;
  std::function<void(CEntity*)> onStock;
};

}  // namespace scenery_test
