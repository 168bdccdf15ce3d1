#pragma once
// World bounds of the meshes under a RenderWare frame: a walk over the frame,
// its children and their atomics, at most 16 levels deep and 64 objects per
// frame. A mesh's local box is measured once per geometry and kept in
// MeshBoundsCache, so that later walks transform eight corners rather than
// every vertex.
#include <cstdint>
#include <unordered_map>

#include "bounce/frame_math.h"
#include "game/rw_types.h"

namespace bounce {

// A geometry's local box and what it was measured from; it is measured again
// when the vertex array, the count or the first or last vertex changed.
struct MeshLocalBounds {
  const game::RwV3d* vertices;
  int32_t vertexCount;
  game::RwV3d first;
  game::RwV3d last;
  BoundsBox local;
};

// Keyed by geometry. Entries are never removed one by one; the building
// group update empties the whole cache when it holds more than 10000.
extern std::unordered_map<const game::RpGeometry*, MeshLocalBounds> MeshBoundsCache;

constexpr int32_t kMaxMeshFrameDepth = 16;
constexpr int32_t kMaxMeshObjectsPerFrame = 64;
constexpr int32_t kMaxMeshVertices = 131072;

// A box whose heights are known.
bool IsUsableBox(const BoundsBox& box);

// Grows the box by the world bounds of the meshes under the frame (the eight
// transformed corners of each mesh's local box). Below the first level only
// rendered atomics count.
void MeasureMeshBounds(game::RwFrame* frame, BoundsBox& box, int32_t depth);
// Grows the footprint by every world vertex of the same meshes (morph target
// 0).
void AccumulateFrameBounds(game::RwFrame* frame, Footprint& footprint, int32_t depth);

}  // namespace bounce
