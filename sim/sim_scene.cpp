/*
 * Builds game objects in the fake RenderWare world of the render fixtures. Two free helpers give
 * the bone matrices of a standing figure and the corners of a box. SceneBuilder allocates model
 * infos, vehicles, wheels, peds and entities through the RwWorld and ties each to its frames,
 * clumps, atomics or skins there. Model infos reach the game because their address is written into
 * the build's static model info table inside the synthetic game's image, where game code looks
 * them up by index.
 */
#include <algorithm>
#include <cstring>

#include "bounce/model_info_table.h"
#include "bounce/scenery_prerender.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/version.h"
#include "profiles/verified_build.h"
#include "sim/sim_scene.h"

namespace render_test {

// Bone 0 always exists, so bones of 0 or 1 give one matrix. Bone i sits at pos.z - 1.0 + 0.1*i:
// with 20 bones, bone 1 is at pos.z - 0.9 and bone 19 at pos.z + 0.9.
std::vector<RwMatrix> Figure(RwV3d pos, size_t bones) {
  std::vector<RwMatrix> out{Placement(pos)};
  for (size_t i = 1; i < bones; ++i) out.push_back(Placement({pos.x, pos.y, pos.z - 1.0f + 0.1f * float(i)}));
  return out;
}

std::vector<RwV3d> BoxVertices(RwV3d lo, RwV3d hi) {
  // x varies fastest, then y, then z. Corner 0 is lo, corner 7 is hi, and corner 1 differs from lo
  // only in x.
  std::vector<RwV3d> out;
  for (float z : {lo.z, hi.z})
    for (float y : {lo.y, hi.y})
      for (float x : {lo.x, hi.x}) out.push_back({x, y, z});
  return out;
}

CModelInfo* SceneBuilder::SetModelInfo(int16_t model, uint8_t type, int32_t vehicleType, CColModel* col) {
  auto* info = rw_.New<CModelInfo>(0x60);
  info->type = type;
  info->vehicleType = vehicleType;
  if (col) info->colModel.set(col);
  // The table is chosen by the verified build: retail gives 1.0 EN, anything else gives Steam.
  // Entries are 4-byte pointers, so model 130 lands at table + 520.
  const uintptr_t table =
      game::SymbolAddress(game::Sym::ModelInfoTable,
                          profiles::Verified().IsRetailExecutable ? game::kGameVersion10En : game::kGameVersionSteam);
  game_.WriteU32(table + 4u * static_cast<uint32_t>(model), game::AddrOf(info));
  return info;
}

CModelInfo* SceneBuilder::Model(int16_t id, const char* name, uint8_t type, uint8_t flags42) {
  CModelInfo* info = SetModelInfo(id, type);
  // Zeroing the field first terminates short names. A name as long as the field, or longer, is cut
  // and left unterminated.
  std::memset(info->name, 0, sizeof(info->name));
  std::memcpy(info->name, name, std::min(std::strlen(name), sizeof(info->name)));
  info->flags42 = flags42;
  return info;
}

RwFrame* SceneBuilder::Wheel(RwFrame* body, RwV3d offset, float radius) {
  RwFrame* f = rw_.Frame(Placement(offset), body);
  std::vector<RwV3d> ring;
  for (int i = 0; i < 8; ++i) {
    // Eight points, each a step of 0.7853982 radians from the last, lie at x = 0 of the wheel
    // frame.
    const float a = static_cast<float>(i) * 0.7853982f;
    ring.push_back({0.0f, radius * std::sin(a), radius * std::cos(a)});
  }
  rw_.Atomic(f, ring);
  return f;
}

CPed* SceneBuilder::NewPed(RwV3d pos, RwFrame** frame, game::SkinHierarchy** skin, int16_t model) {
  auto* ped = rw_.New<CPed>(0x400);
  ped->entity.modelIndex = model;
  ped->entity.placement = Placement(pos);
  *frame = rw_.Frame(Placement(pos));
  auto* clump = rw_.Clump(*frame);
  ped->entity.rwObject.set(clump);
  // The skin's bones come from a 20-bone Figure at the same pos. frame is always written, so it
  // must point to storage; skin may be null.
  game::SkinHierarchy* s = rw_.Skin(clump, Figure(pos, 20));
  if (skin) *skin = s;
  return ped;
}

CEntity* SceneBuilder::Entity(uint8_t type, int16_t model, RwV3d pos, RwV3d lo, RwV3d hi, RwFrame* parent,
                              void* at) {
  // When at is given, the entity is built in that storage instead of a fresh 0x80-byte block, and
  // only the fields set here change.
  auto* e = at ? static_cast<CEntity*>(at) : rw_.New<CEntity>(0x80);
  e->typeAndStatus = type;
  e->modelIndex = model;
  e->placement = Placement(pos);
  RwFrame* f = rw_.Frame(Placement(pos), parent);
  rw_.Atomic(f, BoxVertices(lo, hi));
  e->rwObject.set(rw_.AtomicObject(f));
  return e;
}

}  // namespace render_test
