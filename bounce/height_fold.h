#pragma once
// The lowest heights of a point cloud, as it stands and as scaled about an
// origin in a frame's axes: what keeps a bounced vehicle's tyres, a ped's feet
// and an actor's lowest bone where they were. Plain functions; the mesh walk
// runs four vertices at a time in SSE2 with the scalar code's exact results.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bounce/frame_math.h"
#include "game/rw_types.h"

namespace bounce {

// The lower of two heights as std::fmin takes it, with the one case fmin
// leaves to the library settled: of +0 and -0, -0. The C libraries and the
// compiler's own expansion of fmin answer that tie differently, and the
// bounce must give the same bits in the shipped DLL as in every host build.
inline float LowerHeight(float a, float b) {
  if (a == 0.0f && b == 0.0f) return std::signbit(a) ? a : b;
  return std::fmin(a, b);
}

// Folds n height pairs, in order, into the two minima: a pair with either
// height not finite is passed over, every other one taken as LowerHeight
// takes it (the minima's bits, signed zeros included, are those of folding
// the pairs one by one with LowerHeight).
void FoldHeightPairs(const float* unscaled, const float* scaled, size_t n, float& lowestUnscaled,
                     float& lowestScaled);

// The world height of every vertex placed by ltm, and that height when the
// world point is scaled about origin in the axes by h horizontally and v
// vertically (origin.z + ScaleVectorInFrameAxesZ(axes, world - origin, h, v)),
// folded into the minima. The same bits as transforming and folding each
// vertex in turn.
void FoldMeshHeights(const game::RwV3d* vertices, int32_t count, const game::RwMatrix& ltm, const FrameAxes& axes,
                     const game::RwV3d& origin, float h, float v, float& lowestUnscaled, float& lowestScaled);

// Every vertex placed by ltm, taken into the footprint as ExtendLowestFootprint
// takes them one by one (a point with a coordinate not finite passed over):
// the same lowest and highest heights and the same rectangle, bit for bit.
void ExtendLowestFootprintByMesh(Footprint& footprint, const game::RwV3d* vertices, int32_t count,
                                 const game::RwMatrix& ltm);

}  // namespace bounce
