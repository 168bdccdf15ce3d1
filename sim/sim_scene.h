#pragma once
// Game objects with the game's layouts in a RenderWare world (cars, bikes,
// wheels, peds with skeletons, scenery with box meshes, model infos), for the
// render fixtures. (The simulator's scene is the scenario's, sim/scenario.)
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"
#include "sim/rw_world.h"
#include "sim/synthetic_game.h"

namespace render_test {

// A standing figure: bone 0 (the pelvis) at pos, bones 1.. from the feet
// (pos.z - 0.9) upwards by 0.1.
std::vector<RwMatrix> Figure(RwV3d pos, size_t bones);

// The eight corners of a box, as mesh vertices.
std::vector<RwV3d> BoxVertices(RwV3d lo, RwV3d hi);

class SceneBuilder {
 public:
  SceneBuilder(sim::SyntheticGame& game, RwWorld& rw) : game_(game), rw_(rw) {}

  // A model info entry for the model in the static table of the build.
  CModelInfo* SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType = 0, CColModel* col = nullptr);
  // A model info entry with a name (at most 21 characters, terminated when
  // shorter).
  CModelInfo* Model(int16_t id, const char* name, uint8_t type = 1, uint8_t flags42 = 0);

  // A vehicle object of the given layout with a body frame at its placement
  // (an RW clump); type is its own type field.
  template <class T>
  T* NewVehicle(int32_t type, int16_t model, const RwMatrix& placement, RwFrame** body = nullptr) {
    T* v = rw_.New<T>(0x400);
    CVehicle* base = reinterpret_cast<CVehicle*>(v);
    base->vehicleType = type;
    base->entity.modelIndex = model;
    base->entity.placement = placement;
    RwFrame* frame = rw_.Frame(placement);
    base->entity.rwObject.set(rw_.Clump(frame));
    if (body) *body = frame;
    return v;
  }

  // A wheel below the body: a child frame at offset with a ring of vertices
  // of the radius in its own y-z plane; its lowest point is offset.z - radius.
  RwFrame* Wheel(RwFrame* body, RwV3d offset, float radius);

  // A ped whose clump hangs on a frame at pos with a 20-bone standing figure.
  CPed* NewPed(RwV3d pos, RwFrame** frame, game::SkinHierarchy** skin = nullptr, int16_t model = 7);

  // An entity of the type and model whose RW atomic hangs on a frame at pos
  // (under the parent when given) with a box mesh from lo to hi.
  CEntity* Entity(uint8_t type, int16_t model, RwV3d pos, RwV3d lo, RwV3d hi, RwFrame* parent = nullptr,
                  void* at = nullptr);

 private:
  sim::SyntheticGame& game_;
  RwWorld& rw_;
};

}  // namespace render_test
