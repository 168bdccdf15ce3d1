/*
 * Works in double precision. Each frame's axes are prepared once (three cross products and a
 * determinant), and vectors are solved into frame coordinates by Cramer's rule, scaled per axis
 * and mapped back to world. The block entry points handle two vectors at a time in SSE2 lanes,
 * keeping each lane's operations in the scalar order, so they match ScaleVectorInFrameAxes bit for
 * bit. The bounds helpers skip non-finite points, and the matrix builders clear the type and
 * identity flag bits.
 */
#include "bounce/frame_math.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace bounce {

using game::RwMatrix;
using game::RwV3d;

namespace {

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

double Dot(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Load(const RwV3d& v, double out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

bool Finite(const RwV3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Two vectors' frame coordinates scaled (lane 0 the first): ScaleVectorInFrameAxes'
// operations in its order in each lane, no fused or reordered arithmetic, so
// each lane holds its bits. A bounce scales blocks of matrices and bones, and
// the divisions are most of its work: two at a time halves them.
struct ScaledPair {
  __m128d cr, cu, ca;
};
// _mm_set_pd takes its high lane first, so p sits in lane 0 and q in lane 1. Each coordinate is
// the dot product, then a divide by det, then a multiply by h or v, which is the scalar
// association.
ScaledPair ScalePairCoordinates(const FrameAxes& f, const RwV3d& p, const RwV3d& q, float h, float v) {
  const __m128d x = _mm_set_pd(q.x, p.x), y = _mm_set_pd(q.y, p.y), z = _mm_set_pd(q.z, p.z);
  const __m128d det = _mm_set1_pd(f.det);
  auto dot = [&](const double(&w)[3]) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(w[0])), _mm_mul_pd(y, _mm_set1_pd(w[1]))),
                      _mm_mul_pd(z, _mm_set1_pd(w[2])));
  };
  return {_mm_mul_pd(_mm_div_pd(dot(f.ua), det), _mm_set1_pd(h)),
          _mm_mul_pd(_mm_div_pd(dot(f.ar), det), _mm_set1_pd(h)),
          _mm_mul_pd(_mm_div_pd(dot(f.ru), det), _mm_set1_pd(v))};
}

// One world component of both vectors, as floats in the low two lanes.
__m128 PairComponent(const FrameAxes& f, const ScaledPair& c, int k) {
  // Sums r[k]*cr + u[k]*cu + a[k]*ca left to right, as the scalar return does, then narrows to
  // float; only the low two float lanes carry results.
  return _mm_cvtpd_ps(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(f.r[k]), c.cr), _mm_mul_pd(_mm_set1_pd(f.u[k]), c.cu)),
                 _mm_mul_pd(_mm_set1_pd(f.a[k]), c.ca)));
}

// ScaleVectorInFrameAxes of p and q over valid axes.
void ScalePairInFrameAxes(const FrameAxes& f, const RwV3d& p, const RwV3d& q, float h, float v, RwV3d& sp, RwV3d& sq) {
  const ScaledPair c = ScalePairCoordinates(f, p, q, h, v);
  // _mm_store_ps needs 16-byte alignment; only lanes 0 and 1 are read back.
  alignas(16) float x[4], y[4], z[4];
  _mm_store_ps(x, PairComponent(f, c, 0));
  _mm_store_ps(y, PairComponent(f, c, 1));
  _mm_store_ps(z, PairComponent(f, c, 2));
  sp = {x[0], y[0], z[0]};
  sq = {x[1], y[1], z[1]};
}

}  // namespace

FrameAxes PrepareFrameAxes(const RwMatrix& frame) {
  FrameAxes f{};
  Load(frame.right, f.r);
  Load(frame.up, f.u);
  Load(frame.at, f.a);
  Cross(f.u, f.a, f.ua);
  Cross(f.a, f.r, f.ar);
  Cross(f.r, f.u, f.ru);
  f.det = Dot(f.r, f.ua);
  // A NaN determinant fails the comparison as well as the finiteness test.
  f.valid = std::isfinite(f.det) && std::fabs(f.det) >= 1e-8;
  return f;
}

void SolveInFrameAxes(const FrameAxes& f, const RwV3d& p, double out[3]) {
  double q[3];
  Load(p, q);
  // Precondition: f.valid. With a zero or tiny determinant these divisions give infinities or NaN.
  out[0] = Dot(q, f.ua) / f.det;
  out[1] = Dot(q, f.ar) / f.det;
  out[2] = Dot(q, f.ru) / f.det;
}

RwV3d ScaleVectorInFrame(RwV3d p, const RwMatrix* frame, float h, float v) {
  // Both a null frame and a degenerate frame give back p unchanged.
  if (!frame) return p;
  return ScaleVectorInFrameAxes(PrepareFrameAxes(*frame), p, h, v);
}

RwMatrix ScaleMatrixInFrame(const RwMatrix& m, const RwMatrix* frame, float h, float v) {
  RwMatrix out = m;
  // Without a frame, the copy differs from m only in its cleared type and identity flag bits.
  if (!frame) {
    out.flags &= ~game::kRwMatrixTypeAndIdentityBits;
    return out;
  }
  ScaleMatrixInFrameAxes(m, PrepareFrameAxes(*frame), frame->pos, h, v, out);
  return out;
}

void ScaleMatrixInFrameAxes(const RwMatrix& m, const FrameAxes& f, const RwV3d& framePos, float h, float v,
                            RwMatrix& out) {
  // The position is scaled as an offset from the frame origin and then added back. For example,
  // with identity axes, a frame at (10,0,0), pos (12,0,0) and h=0.5, the offset 2 becomes 1 and
  // pos becomes (11,0,0). Invalid axes pass every vector through unchanged.
  RwV3d right = m.right, up = m.up, at = m.at, offset = Sub(m.pos, framePos);
  if (f.valid) {
    // Right and up form one pair, and at and the offset form the other, so the four vectors cost
    // two paired solves.
    ScalePairInFrameAxes(f, m.right, m.up, h, v, right, up);
    ScalePairInFrameAxes(f, m.at, offset, h, v, at, offset);
  }
  const RwV3d pos = Add(framePos, offset);
  out.right = right;
  // Each field is stored once in RwMatrix layout order, with the padding words copied from m.
  out.flags = m.flags & ~game::kRwMatrixTypeAndIdentityBits;
  out.up = up;
  out.pad1 = m.pad1;
  out.at = at;
  out.pad2 = m.pad2;
  out.pos = pos;
  out.pad3 = m.pad3;
}

void ScaleVectorsInFrameAxesZ(const FrameAxes& f, const RwV3d* p, size_t n, float h, float v, float* out) {
  // Invalid axes give each input's own z, unscaled.
  if (!f.valid) {
    for (size_t i = 0; i < n; ++i) out[i] = p[i].z;
    return;
  }
  size_t i = 0;
  // For example, with n=5 the pairs (0,1) and (2,3) take the SSE2 path and index 4 takes the
  // scalar Z solve, which yields the same bits.
  for (; i + 2 <= n; i += 2) {
    const ScaledPair c = ScalePairCoordinates(f, p[i], p[i + 1], h, v);
    alignas(16) float z[4];
    _mm_store_ps(z, PairComponent(f, c, 2));
    out[i] = z[0];
    out[i + 1] = z[1];
  }
  if (i < n) out[i] = ScaleVectorInFrameAxesZ(f, p[i], h, v);
}

bool ComposeWithInverseFrame(const RwMatrix* child, const RwMatrix* frame, RwMatrix* out) {
  if (!child || !frame || !out) return false;
  const FrameAxes f = PrepareFrameAxes(*frame);
  // A degenerate frame returns false here, before out is written.
  if (!f.valid) return false;
  RwMatrix result = *child;
  auto local = [&](const RwV3d& p) {
    double c[3];
    SolveInFrameAxes(f, p, c);
    return RwV3d{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
  };
  result.right = local(child->right);
  result.up = local(child->up);
  result.at = local(child->at);
  // The position is solved after subtracting the frame origin, so it becomes the child's offset in
  // frame coordinates; the axis vectors are solved directly.
  result.pos = local(Sub(child->pos, frame->pos));
  result.flags &= ~game::kRwMatrixTypeAndIdentityBits;
  *out = result;
  return true;
}

void ExtendBounds(BoundsBox& box, const RwV3d& p) {
  // A point is skipped whole if any one of its coordinates is non-finite.
  if (!Finite(p)) return;
  box.minX = std::fmin(box.minX, p.x);
  box.minY = std::fmin(box.minY, p.y);
  box.minZ = std::fmin(box.minZ, p.z);
  box.maxX = std::fmax(box.maxX, p.x);
  box.maxY = std::fmax(box.maxY, p.y);
  box.maxZ = std::fmax(box.maxZ, p.z);
}

void ExtendBoundsByPoints(BoundsBox& box, const RwV3d* points, size_t count) {
  // Minima and maxima in any order are the same values, and every value but
  // zero (+0 and -0, told apart by the order std::fmin and std::fmax meet
  // them) or NaN has one bit pattern: a side ending as either is folded
  // again point by point, alone (each side's fold is its own).
  BoundsBox b = box;
  for (size_t i = 0; i < count; ++i) {
    const RwV3d& p = points[i];
    if (!Finite(p)) continue;
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.minZ = std::min(b.minZ, p.z);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
    b.maxZ = std::max(b.maxZ, p.z);
  }
  // A side is settled when it is neither zero nor NaN. For example, minX -3 stands, while a 0 side
  // is refolded from the box's own starting value with fmin, so the sign of zero matches
  // ExtendBounds.
  auto settled = [](float side) { return side != 0.0f && side == side; };
  // Replays ExtendBounds' fold for one side: points in order, non-finite points skipped, fmin for
  // minima and fmax for maxima.
  auto again = [&](float& side, float RwV3d::*axis, bool lowest) {
    for (size_t i = 0; i < count; ++i)
      if (Finite(points[i])) side = lowest ? std::fmin(side, points[i].*axis) : std::fmax(side, points[i].*axis);
  };
  if (!settled(b.minX)) {
    b.minX = box.minX;
    again(b.minX, &RwV3d::x, true);
  }
  if (!settled(b.minY)) {
    b.minY = box.minY;
    again(b.minY, &RwV3d::y, true);
  }
  if (!settled(b.minZ)) {
    b.minZ = box.minZ;
    again(b.minZ, &RwV3d::z, true);
  }
  if (!settled(b.maxX)) {
    b.maxX = box.maxX;
    again(b.maxX, &RwV3d::x, false);
  }
  if (!settled(b.maxY)) {
    b.maxY = box.maxY;
    again(b.maxY, &RwV3d::y, false);
  }
  if (!settled(b.maxZ)) {
    b.maxZ = box.maxZ;
    again(b.maxZ, &RwV3d::z, false);
  }
  box = b;
}

void ExtendLowestFootprint(Footprint& fp, const RwV3d& p) {
  if (!Finite(p)) return;
  // highestZ counts every finite point, while the rectangle covers only points at the current
  // lowest height.
  if (p.z > fp.highestZ) fp.highestZ = p.z;
  // A strictly lower point restarts the rectangle. For example, (0,0,5), (2,1,3) and (4,4,3) end
  // with lowestZ 3, x from 2 to 4 and y from 1 to 4.
  if (p.z < fp.lowestZ) {
    fp.lowestZ = p.z;
    fp.minX = fp.maxX = p.x;
    fp.minY = fp.maxY = p.y;
  } else if (p.z == fp.lowestZ) {
    fp.minX = std::fmin(fp.minX, p.x);
    fp.maxX = std::fmax(fp.maxX, p.x);
    fp.minY = std::fmin(fp.minY, p.y);
    fp.maxY = std::fmax(fp.maxY, p.y);
  }
}

RwMatrix MakeBoxCentreTransform(const Footprint& fp, const RwMatrix& templ) {
  // The pivot sits at the footprint's centre across the ground, at its lowest height.
  return MakeTranslationMatrix(templ, {(fp.minX + fp.maxX) / 2.0f, (fp.minY + fp.maxY) / 2.0f, fp.lowestZ});
}

RwMatrix MakeTranslationMatrix(const RwMatrix& templ, const RwV3d& p) {
  // Starts from zero, so every field not set below, besides the padding taken from templ, is zero.
  RwMatrix m{};
  m.right = {1.0f, 0.0f, 0.0f};
  m.up = {0.0f, 1.0f, 0.0f};
  m.at = {0.0f, 0.0f, 1.0f};
  m.pos = p;
  m.flags = 0;
  m.pad1 = templ.pad1;
  m.pad2 = templ.pad2;
  m.pad3 = templ.pad3;
  return m;
}

}  // namespace bounce
