#pragma once
// The RenderWare and skin functions of the game that the bounce calls, through
// the addresses verification resolved. Before verification (address 0) each
// does nothing and answers null.
#include <cstddef>

#include "game/rw_types.h"

namespace bounce {

// Marks the frame's matrix changed so its children and atomics follow it.
void UpdateFrameObjects(game::RwFrame* frame);
// The frame's world matrix (brought up to date by the game); null when unknown.
game::RwMatrix* GetFrameLTM(game::RwFrame* frame);
// Both, in that order: what every write of a modelling matrix is followed by.
void RefreshFrame(game::RwFrame* frame);
// The skinned clump's bone hierarchy, or null.
game::SkinHierarchy* GetSkinHierarchy(game::RwObjectHeader* clump);
// The hierarchy when it can be bounced: bone matrices present, 1 to 128 nodes,
// not in local space.
game::SkinHierarchy* GetUsableSkinHierarchy(game::RwObjectHeader* clump);

constexpr int32_t kMaxSkinNodes = 128;

// Limits of a walk over a frame's atomics: foreign data is never trusted to
// end a loop by itself.
constexpr int32_t kMaxAtomicsPerFrame = 64;
constexpr int32_t kMaxAtomicVertices = 32768;

// Calls visit(vertices, count) for every rendered atomic attached to the
// frame, with its morph target's vertices in the frame's space. Atomics
// without a usable geometry (no morph target, no vertices, too many) are
// passed over.
template <class Visit>
void ForEachRenderedAtomicMesh(const game::RwFrame* frame, Visit&& visit) {
  const game::RwLink* head = &frame->objectList;
  const game::RwLink* link = head->next.get();
  for (int32_t n = 0; link && link != head && n < kMaxAtomicsPerFrame; ++n, link = link->next.get()) {
    const auto* atomic = reinterpret_cast<const game::RpAtomic*>(reinterpret_cast<const uint8_t*>(link) -
                                                                 offsetof(game::RpAtomic, inFrame));
    if (atomic->object.type != game::kRwAtomic || !(atomic->object.flags & game::kRpAtomicRender)) continue;
    const game::RpGeometry* geometry = atomic->geometry.get();
    if (!geometry || geometry->vertexCount < 1 || geometry->vertexCount > kMaxAtomicVertices) continue;
    if (geometry->morphTargetCount < 1 || !geometry->morphTargets) continue;
    const game::RwV3d* vertices = geometry->morphTargets->vertices.get();
    if (!vertices) continue;
    visit(vertices, geometry->vertexCount);
  }
}

// Calls visit(world point) for every vertex of the same meshes, placed by the
// frame's world matrix ltm.
template <class Visit>
void ForEachRenderedAtomicVertex(const game::RwFrame* frame, const game::RwMatrix& ltm, Visit&& visit) {
  ForEachRenderedAtomicMesh(frame, [&](const game::RwV3d* vertices, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      const game::RwV3d p = vertices[i];
      visit(game::RwV3d{ltm.right.x * p.x + ltm.up.x * p.y + ltm.at.x * p.z + ltm.pos.x,
                        ltm.right.y * p.x + ltm.up.y * p.y + ltm.at.y * p.z + ltm.pos.y,
                        ltm.right.z * p.x + ltm.up.z * p.y + ltm.at.z * p.z + ltm.pos.z});
    }
  });
}

}  // namespace bounce
