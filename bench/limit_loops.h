#pragma once
// The limit loops of the bounce benchmarks: the arithmetic a bounce needs,
// written out plainly over flat arrays with nothing around it (no frame walk,
// no game call, no restore list, no decision). A bounce path is measured as a
// multiple of these.
#include <cmath>
#include <limits>
#include <vector>

#include "game/rw_types.h"

namespace bench {

using game::RwMatrix;
using game::RwV3d;

// A frame's axes as the bounce solves them (Cramer's rule in double).
struct LimitAxes {
  double r[3], u[3], a[3];
  double ua[3], ar[3], ru[3];
  double det;

  explicit LimitAxes(const RwMatrix& m)
      : r{m.right.x, m.right.y, m.right.z}, u{m.up.x, m.up.y, m.up.z}, a{m.at.x, m.at.y, m.at.z} {
    ua[0] = u[1] * a[2] - u[2] * a[1];
    ua[1] = u[2] * a[0] - u[0] * a[2];
    ua[2] = u[0] * a[1] - u[1] * a[0];
    ar[0] = a[1] * r[2] - a[2] * r[1];
    ar[1] = a[2] * r[0] - a[0] * r[2];
    ar[2] = a[0] * r[1] - a[1] * r[0];
    ru[0] = r[1] * u[2] - r[2] * u[1];
    ru[1] = r[2] * u[0] - r[0] * u[2];
    ru[2] = r[0] * u[1] - r[1] * u[0];
    det = r[0] * ua[0] + r[1] * ua[1] + r[2] * ua[2];
  }

  // The height of world point w when the frame at origin o is scaled by h
  // horizontally and v vertically.
  float ScaledHeight(const RwV3d& o, float wx, float wy, float wz, float h, float v) const {
    const double qx = wx - o.x, qy = wy - o.y, qz = wz - o.z;
    const double cr = (qx * ua[0] + qy * ua[1] + qz * ua[2]) / det * h;
    const double cu = (qx * ar[0] + qy * ar[1] + qz * ar[2]) / det * h;
    const double ca = (qx * ru[0] + qy * ru[1] + qz * ru[2]) / det * v;
    return o.z + static_cast<float>(r[2] * cr + u[2] * cu + a[2] * ca);
  }

  // A vector with its frame components scaled.
  RwV3d Scale(const RwV3d& p, float h, float v) const {
    const double x = p.x, y = p.y, z = p.z;
    const double cr = (x * ua[0] + y * ua[1] + z * ua[2]) / det * h;
    const double cu = (x * ar[0] + y * ar[1] + z * ar[2]) / det * h;
    const double ca = (x * ru[0] + y * ru[1] + z * ru[2]) / det * v;
    return {static_cast<float>(r[0] * cr + u[0] * cu + a[0] * ca),
            static_cast<float>(r[1] * cr + u[1] * cu + a[1] * ca),
            static_cast<float>(r[2] * cr + u[2] * cu + a[2] * ca)};
  }

  // A matrix scaled in the frame about origin, lifted, its type bits cleared.
  RwMatrix ScaleMatrix(const RwMatrix& m, const RwV3d& origin, float h, float v, float lift) const {
    RwMatrix out = m;
    out.right = Scale(m.right, h, v);
    out.up = Scale(m.up, h, v);
    out.at = Scale(m.at, h, v);
    const RwV3d d = Scale({m.pos.x - origin.x, m.pos.y - origin.y, m.pos.z - origin.z}, h, v);
    out.pos = {origin.x + d.x, origin.y + d.y, origin.z + d.z + lift};
    out.flags &= ~game::kRwMatrixTypeAndIdentityBits;
    return out;
  }
};

// The two minima of a point cloud, unscaled and scaled.
struct LimitMinima {
  float unscaled = std::numeric_limits<float>::infinity();
  float scaled = std::numeric_limits<float>::infinity();

  void Fold(float u, float s) {
    if (!std::isfinite(u) || !std::isfinite(s)) return;
    unscaled = u < unscaled ? u : unscaled;
    scaled = s < scaled ? s : scaled;
  }
  float Lift() const { return std::isfinite(unscaled) && std::isfinite(scaled) ? unscaled - scaled : 0.0f; }
};

// Mesh vertices placed by a world matrix (the LTM), folded into the minima.
inline void LimitMeshHeights(const std::vector<RwV3d>& vertices, const RwMatrix& ltm, const LimitAxes& axes,
                             const RwV3d& origin, float h, float v, LimitMinima& minima) {
  for (const RwV3d& p : vertices) {
    const float wx = ltm.right.x * p.x + ltm.up.x * p.y + ltm.at.x * p.z + ltm.pos.x;
    const float wy = ltm.right.y * p.x + ltm.up.y * p.y + ltm.at.y * p.z + ltm.pos.y;
    const float wz = ltm.right.z * p.x + ltm.up.z * p.y + ltm.at.z * p.z + ltm.pos.z;
    minima.Fold(wz, axes.ScaledHeight(origin, wx, wy, wz, h, v));
  }
}

// The 64-byte save and the scaled write of a frame's matrix; the restore is
// writing `saved` back.
inline RwMatrix LimitScaleFrame(RwMatrix& frame, float h, float v, float lift) {
  const RwMatrix saved = frame;
  RwMatrix m = saved;
  m.right = {m.right.x * h, m.right.y * h, m.right.z * h};
  m.up = {m.up.x * h, m.up.y * h, m.up.z * h};
  m.at = {m.at.x * v, m.at.y * v, m.at.z * v};
  m.pos.z += lift;
  m.flags &= ~game::kRwMatrixTypeAndIdentityBits;
  frame = m;
  return saved;
}

}  // namespace bench
