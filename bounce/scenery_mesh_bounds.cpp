/*
 * Measures the world extent of a frame tree's rendered meshes. MeasureMeshBounds walks the frame
 * and its children down to kMaxMeshFrameDepth, places the eight corners of each mesh's cached
 * local box by the frame's LTM, and grows a BoundsBox. AccumulateFrameBounds walks the same tree
 * but hands every mesh's vertices to the footprint fold. Local boxes are kept per geometry in
 * MeshBoundsCache and measured again only when the vertex array, the count or an end vertex
 * differs.
 */
#include <cmath>
#include <cstddef>
#include <cstring>

#include "bounce/height_fold.h"
#include "bounce/rw_calls.h"
#include "bounce/scenery_mesh_bounds.h"
#include "bounce/state.h"

namespace bounce {

using game::RpAtomic;
using game::RpGeometry;
using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

namespace {

// The point placed by m: each axis column is weighted by the matching coordinate of p, then pos is
// added.
RwV3d ToWorld(const RwMatrix& m, const RwV3d& p) {
  return {m.right.x * p.x + m.up.x * p.y + m.at.x * p.z + m.pos.x,
          m.right.y * p.x + m.up.y * p.y + m.at.y * p.z + m.pos.y,
          m.right.z * p.x + m.up.z * p.y + m.at.z * p.z + m.pos.z};
}

// The comparison is bitwise, so a NaN vertex equals itself and -0 differs from +0.
bool SameVertex(const RwV3d& a, const RwV3d& b) { return std::memcmp(&a, &b, sizeof(RwV3d)) == 0; }

// The geometry of the object when it is a mesh the walks take: an atomic
// (rendered, below the first level) with 1 to 131072 vertices in at least one
// morph target.
const RpGeometry* CountedGeometry(const game::RwLink* link, int32_t depth, const RwV3d** vertices) {
  // The link is the atomic's inFrame member, so the atomic starts that member's offset before it.
  const auto* atomic =
      reinterpret_cast<const RpAtomic*>(reinterpret_cast<const uint8_t*>(link) - offsetof(RpAtomic, inFrame));
  if (atomic->object.type != game::kRwAtomic) return nullptr;
  // At depth 0 (the root frame) an atomic is taken even when its render flag is clear.
  if (depth >= 1 && !(atomic->object.flags & game::kRpAtomicRender)) return nullptr;
  const RpGeometry* geometry = atomic->geometry.get();
  if (!geometry || geometry->vertexCount < 1 || geometry->vertexCount > kMaxMeshVertices) return nullptr;
  if (geometry->morphTargetCount < 1 || !geometry->morphTargets) return nullptr;
  *vertices = geometry->morphTargets->vertices.get();
  return *vertices ? geometry : nullptr;
}

// Calls visit(geometry, vertices) for each counted mesh of the frame itself.
template <class Visit>
void ForEachMesh(RwFrame* frame, int32_t depth, Visit visit) {
  const game::RwLink* head = &frame->objectList;
  const game::RwLink* link = head->next.get();
  for (int32_t n = 0; link && link != head && n < kMaxMeshObjectsPerFrame; ++n, link = link->next.get()) {
    const RwV3d* vertices = nullptr;
    if (const RpGeometry* geometry = CountedGeometry(link, depth, &vertices)) visit(geometry, vertices);
  }
}

const MeshLocalBounds& LocalBounds(const RpGeometry* geometry, const RwV3d* vertices) {
  const int32_t count = geometry->vertexCount;
  MeshLocalBounds& entry = Bounce().MeshBoundsCache[geometry];
  // Only the array, the count and the two end vertices are compared, so a change that keeps all
  // four returns the stored box.
  if (entry.vertices == vertices && entry.vertexCount == count && SameVertex(entry.first, vertices[0]) &&
      SameVertex(entry.last, vertices[count - 1]))
    return entry;
  entry.vertices = vertices;
  entry.vertexCount = count;
  entry.first = vertices[0];
  entry.last = vertices[count - 1];
  // The box is reset to empty before it is extended, so bounds from the old vertices never widen
  // the new box.
  entry.local = BoundsBox{};
  ExtendBoundsByPoints(entry.local, vertices, static_cast<size_t>(count));
  return entry;
}

}  // namespace

namespace {

// The frame's own meshes placed by its LTM.
void MeasureFrameMeshes(RwFrame* frame, const RwMatrix& ltm, BoundsBox& box, int32_t depth) {
  ForEachMesh(frame, depth, [&](const RpGeometry* geometry, const RwV3d* vertices) {
    const BoundsBox local = LocalBounds(geometry, vertices).local;
    // A geometry whose local box is unusable adds nothing.
    if (!IsUsableBox(local)) return;
    const float xs[2] = {local.minX, local.maxX};
    const float ys[2] = {local.minY, local.maxY};
    const float zs[2] = {local.minZ, local.maxZ};
    RwV3d corners[8];
    size_t n = 0;
    // All eight min/max combinations are placed, because a rotated mesh's world box is bounded by
    // its transformed local corners.
    for (float x : xs)
      for (float y : ys)
        for (float z : zs) corners[n++] = ToWorld(ltm, {x, y, z});
    ExtendBoundsByPoints(box, corners, n);
  });
}

void MeasureChildren(RwFrame* frame, BoundsBox& box, int32_t depth) {
  // Each child is measured one level deeper through its own LTM by the depth-limited overload.
  for (RwFrame* child = frame->child.get(); child; child = child->next.get()) MeasureMeshBounds(child, box, depth + 1);
}

}  // namespace

void MeasureMeshBounds(RwFrame* frame, BoundsBox& box, int32_t depth) {
  if (!frame || depth >= kMaxMeshFrameDepth) return;
  // Without an LTM the frame's own meshes are skipped, but its children are still walked.
  if (const RwMatrix* ltmPointer = GetFrameLTM(frame)) {
    const RwMatrix ltm = *ltmPointer;
    MeasureFrameMeshes(frame, ltm, box, depth);
  }
  MeasureChildren(frame, box, depth);
}

// The root's world matrix comes from the caller instead of the game, and the depth limit is not
// checked at the root; children go through the LTM-reading overload at depth 1.
void MeasureMeshBounds(RwFrame* frame, const RwMatrix& ltm, BoundsBox& box) {
  if (!frame) return;
  MeasureFrameMeshes(frame, ltm, box, 0);
  MeasureChildren(frame, box, 0);
}

void AccumulateFrameBounds(RwFrame* frame, Footprint& footprint, int32_t depth) {
  if (!frame || depth >= kMaxMeshFrameDepth) return;
  if (const RwMatrix* ltmPointer = GetFrameLTM(frame)) {
    const RwMatrix ltm = *ltmPointer;
    ForEachMesh(frame, depth, [&](const RpGeometry* geometry, const RwV3d* vertices) {
      // Every vertex of the mesh goes to the footprint fold with the frame's LTM, not just the
      // corners of its box.
      ExtendLowestFootprintByMesh(footprint, vertices, geometry->vertexCount, ltm);
    });
  }
  for (RwFrame* child = frame->child.get(); child; child = child->next.get())
    AccumulateFrameBounds(child, footprint, depth + 1);
}

}  // namespace bounce
