#pragma once
// The small frame math every bounce shares: scaling a vector or a matrix in a
// frame's own axes, expressing a matrix in a frame's coordinates, bounds and
// footprint accumulators and pivot matrices. Plain functions of their
// arguments; nothing here reads the game.
//
// Scaling "in a frame" multiplies the components along the frame's right and
// up (forward) axes by the horizontal factor h and the component along its at
// (vertical) axis by the vertical factor v.
#include <cstddef>
#include <limits>

#include "game/rw_types.h"

namespace bounce {

// A frame's axes prepared for solving p = c_r r + c_u u + c_a a (Cramer's
// rule, in double precision). Invalid when the axes are degenerate or not
// finite (|det| < 1e-8).
struct FrameAxes {
  double r[3], u[3], a[3];
  double ua[3], ar[3], ru[3];  // u x a, a x r, r x u
  double det;
  bool valid;
};
FrameAxes PrepareFrameAxes(const game::RwMatrix& frame);
// The coordinates of p in the axes; valid axes only.
void SolveInFrameAxes(const FrameAxes& axes, const game::RwV3d& p, double out[3]);
// ScaleVectorInFrame over prepared axes: the same result, bit for bit. The
// solve is written out here, inline, in SolveInFrameAxes' operations and
// order: the bounce runs it for every bone, corner and vertex it moves.
inline game::RwV3d ScaleVectorInFrameAxes(const FrameAxes& f, game::RwV3d p, float h, float v) {
  if (!f.valid) return p;
  const double x = p.x, y = p.y, z = p.z;
  const double cr = (x * f.ua[0] + y * f.ua[1] + z * f.ua[2]) / f.det * h;
  const double cu = (x * f.ar[0] + y * f.ar[1] + z * f.ar[2]) / f.det * h;
  const double ca = (x * f.ru[0] + y * f.ru[1] + z * f.ru[2]) / f.det * v;
  return {static_cast<float>(f.r[0] * cr + f.u[0] * cu + f.a[0] * ca),
          static_cast<float>(f.r[1] * cr + f.u[1] * cu + f.a[1] * ca),
          static_cast<float>(f.r[2] * cr + f.u[2] * cu + f.a[2] * ca)};
}
// Its z alone, for walks that only need heights: the same bits as
// ScaleVectorInFrameAxes(...).z.
inline float ScaleVectorInFrameAxesZ(const FrameAxes& f, game::RwV3d p, float h, float v) {
  if (!f.valid) return p.z;
  const double x = p.x, y = p.y, z = p.z;
  const double cr = (x * f.ua[0] + y * f.ua[1] + z * f.ua[2]) / f.det * h;
  const double cu = (x * f.ar[0] + y * f.ar[1] + z * f.ar[2]) / f.det * h;
  const double ca = (x * f.ru[0] + y * f.ru[1] + z * f.ru[2]) / f.det * v;
  return static_cast<float>(f.r[2] * cr + f.u[2] * cu + f.a[2] * ca);
}

// ScaleVectorInFrameAxesZ of n vectors into out: the same bits, two at a
// time.
void ScaleVectorsInFrameAxesZ(const FrameAxes& f, const game::RwV3d* p, size_t n, float h, float v, float* out);

// p with its frame components scaled; p itself when the frame is degenerate.
game::RwV3d ScaleVectorInFrame(game::RwV3d p, const game::RwMatrix* frame, float h, float v);
// Each axis of m scaled in the frame, its position scaled about the frame's
// position; flag bits 0x00020003 cleared, padding words kept from m.
game::RwMatrix ScaleMatrixInFrame(const game::RwMatrix& m, const game::RwMatrix* frame, float h, float v);
// The same over the frame's prepared axes and its position, written into out
// (a matrix other than m, game memory included), for a block of matrices
// scaled in one frame: the same result, bit for bit.
void ScaleMatrixInFrameAxes(const game::RwMatrix& m, const FrameAxes& axes, const game::RwV3d& framePos, float h,
                            float v, game::RwMatrix& out);
// out := child expressed in the frame's local coordinates. False, and out
// untouched, when the frame's axes cannot be inverted.
bool ComposeWithInverseFrame(const game::RwMatrix* child, const game::RwMatrix* frame, game::RwMatrix* out);

constexpr float kPositiveInfinity = std::numeric_limits<float>::infinity();

struct BoundsBox {
  float minX = kPositiveInfinity, minY = kPositiveInfinity, minZ = kPositiveInfinity;
  float maxX = -kPositiveInfinity, maxY = -kPositiveInfinity, maxZ = -kPositiveInfinity;
};
// Grows the box by p; a point with a non-finite coordinate is ignored.
void ExtendBounds(BoundsBox& box, const game::RwV3d& p);
// ExtendBounds over the points in their order: the same box, bit for bit.
void ExtendBoundsByPoints(BoundsBox& box, const game::RwV3d* points, size_t count);

// The lowest level of a point cloud: its height, the highest height seen, and
// the rectangle spanned by the points at exactly the lowest height.
struct Footprint {
  float lowestZ = kPositiveInfinity;
  float highestZ = -kPositiveInfinity;
  float minX = kPositiveInfinity, maxX = -kPositiveInfinity;
  float minY = kPositiveInfinity, maxY = -kPositiveInfinity;
};
void ExtendLowestFootprint(Footprint& fp, const game::RwV3d& p);

// World axes at the footprint's bottom centre; padding words from the template.
game::RwMatrix MakeBoxCentreTransform(const Footprint& fp, const game::RwMatrix& templ);
// World axes at p, flags 0; padding words from the template.
game::RwMatrix MakeTranslationMatrix(const game::RwMatrix& templ, const game::RwV3d& p);

inline game::RwV3d Add(const game::RwV3d& a, const game::RwV3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline game::RwV3d Sub(const game::RwV3d& a, const game::RwV3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

}  // namespace bounce
