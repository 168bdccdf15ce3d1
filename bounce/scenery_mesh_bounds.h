#pragma once
// World bounds of the meshes under a RenderWare frame: a walk over the frame,
// its children and their atomics, at most 16 levels deep and 64 objects per
// frame. A mesh's local box is measured once per geometry and kept in
// MeshBoundsCache, so that later walks transform eight corners rather than
// every vertex.
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "bounce/frame_math.h"
#include "bounce/records.h"
#include "game/rw_types.h"

namespace bounce {

constexpr int32_t kMaxMeshFrameDepth = 16;
constexpr int32_t kMaxMeshObjectsPerFrame = 64;
constexpr int32_t kMaxMeshVertices = 131072;

// A box whose heights are known.
inline bool IsUsableBox(const BoundsBox& box) { return std::isfinite(box.minZ) && std::isfinite(box.maxZ); }

// Grows the box by the world bounds of the meshes under the frame (the eight
// transformed corners of each mesh's local box). Below the first level only
// rendered atomics count.
void MeasureMeshBounds(game::RwFrame* frame, BoundsBox& box, int32_t depth);
// The same from the top frame, whose LTM the caller has just read from the
// game (one call fewer).
void MeasureMeshBounds(game::RwFrame* frame, const game::RwMatrix& ltm, BoundsBox& box);
// Grows the footprint by every world vertex of the same meshes (morph target
// 0).
void AccumulateFrameBounds(game::RwFrame* frame, Footprint& footprint, int32_t depth);

}  // namespace bounce
