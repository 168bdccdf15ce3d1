#include "bounce/height_fold.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace bounce {

using game::RwMatrix;
using game::RwV3d;

namespace {

// Vertices per pass: the heights of a pass are computed first, then folded.
constexpr size_t kPass = 64;

// The scalar code of one vertex, exactly as the bounce wrote it first.
void VertexHeights(const RwV3d& p, const RwMatrix& m, const FrameAxes& axes, const RwV3d& origin, float h, float v,
                   float& unscaled, float& scaled) {
  const RwV3d world{m.right.x * p.x + m.up.x * p.y + m.at.x * p.z + m.pos.x,
                    m.right.y * p.x + m.up.y * p.y + m.at.y * p.z + m.pos.y,
                    m.right.z * p.x + m.up.z * p.y + m.at.z * p.z + m.pos.z};
  unscaled = world.z;
  scaled = origin.z + ScaleVectorInFrameAxesZ(axes, Sub(world, origin), h, v);
}

// Four vertices at once: the float steps in four lanes, the double steps in
// two pairs of lanes, each operation the scalar one's in the scalar one's
// order (no fused or reordered arithmetic), so every lane's bits are the
// scalar result's.
void FourVertexHeights(const RwV3d* p, const RwMatrix& m, const FrameAxes& axes, const RwV3d& origin, float h,
                       float v, float* unscaled, float* scaled) {
  const __m128 x = _mm_setr_ps(p[0].x, p[1].x, p[2].x, p[3].x);
  const __m128 y = _mm_setr_ps(p[0].y, p[1].y, p[2].y, p[3].y);
  const __m128 z = _mm_setr_ps(p[0].z, p[1].z, p[2].z, p[3].z);
  auto row = [&](float r, float u, float a, float t) {
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r), x), _mm_mul_ps(_mm_set1_ps(u), y)),
                                 _mm_mul_ps(_mm_set1_ps(a), z)),
                      _mm_set1_ps(t));
  };
  const __m128 wx = row(m.right.x, m.up.x, m.at.x, m.pos.x);
  const __m128 wy = row(m.right.y, m.up.y, m.at.y, m.pos.y);
  const __m128 wz = row(m.right.z, m.up.z, m.at.z, m.pos.z);
  _mm_storeu_ps(unscaled, wz);
  const __m128 qx = _mm_sub_ps(wx, _mm_set1_ps(origin.x));
  const __m128 qy = _mm_sub_ps(wy, _mm_set1_ps(origin.y));
  const __m128 qz = _mm_sub_ps(wz, _mm_set1_ps(origin.z));
  __m128 zs;
  if (axes.valid) {
    const __m128d det = _mm_set1_pd(axes.det), hd = _mm_set1_pd(h), vd = _mm_set1_pd(v);
    auto dot = [](__m128d a, __m128d b, __m128d c, const double (&w)[3]) {
      return _mm_add_pd(_mm_add_pd(_mm_mul_pd(a, _mm_set1_pd(w[0])), _mm_mul_pd(b, _mm_set1_pd(w[1]))),
                        _mm_mul_pd(c, _mm_set1_pd(w[2])));
    };
    auto half = [&](__m128 fx, __m128 fy, __m128 fz) {
      const __m128d dx = _mm_cvtps_pd(fx), dy = _mm_cvtps_pd(fy), dz = _mm_cvtps_pd(fz);
      const __m128d cr = _mm_mul_pd(_mm_div_pd(dot(dx, dy, dz, axes.ua), det), hd);
      const __m128d cu = _mm_mul_pd(_mm_div_pd(dot(dx, dy, dz, axes.ar), det), hd);
      const __m128d ca = _mm_mul_pd(_mm_div_pd(dot(dx, dy, dz, axes.ru), det), vd);
      const __m128d s = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(axes.r[2]), cr),
                                              _mm_mul_pd(_mm_set1_pd(axes.u[2]), cu)),
                                   _mm_mul_pd(_mm_set1_pd(axes.a[2]), ca));
      return _mm_cvtpd_ps(s);
    };
    const __m128 low = half(qx, qy, qz);
    const __m128 high = half(_mm_movehl_ps(qx, qx), _mm_movehl_ps(qy, qy), _mm_movehl_ps(qz, qz));
    zs = _mm_movelh_ps(low, high);
  } else {
    zs = qz;
  }
  _mm_storeu_ps(scaled, _mm_add_ps(_mm_set1_ps(origin.z), zs));
}

// The world points of up to kPass vertices placed by m, in three arrays:
// four at a time in SSE2 lanes, each operation the scalar ToWorld's in its
// order, the rest one by one.
void WorldPoints(const RwV3d* p, size_t n, const RwMatrix& m, float* wx, float* wy, float* wz) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 x = _mm_setr_ps(p[i].x, p[i + 1].x, p[i + 2].x, p[i + 3].x);
    const __m128 y = _mm_setr_ps(p[i].y, p[i + 1].y, p[i + 2].y, p[i + 3].y);
    const __m128 z = _mm_setr_ps(p[i].z, p[i + 1].z, p[i + 2].z, p[i + 3].z);
    auto row = [&](float r, float u, float a, float t) {
      return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(r), x), _mm_mul_ps(_mm_set1_ps(u), y)),
                                   _mm_mul_ps(_mm_set1_ps(a), z)),
                        _mm_set1_ps(t));
    };
    _mm_storeu_ps(wx + i, row(m.right.x, m.up.x, m.at.x, m.pos.x));
    _mm_storeu_ps(wy + i, row(m.right.y, m.up.y, m.at.y, m.pos.y));
    _mm_storeu_ps(wz + i, row(m.right.z, m.up.z, m.at.z, m.pos.z));
  }
  for (; i < n; ++i) {
    wx[i] = m.right.x * p[i].x + m.up.x * p[i].y + m.at.x * p[i].z + m.pos.x;
    wy[i] = m.right.y * p[i].x + m.up.y * p[i].y + m.at.y * p[i].z + m.pos.y;
    wz[i] = m.right.z * p[i].x + m.up.z * p[i].y + m.at.z * p[i].z + m.pos.z;
  }
}

// Both heights finite: |x| below infinity (false for a NaN).
__m128 FiniteLanes(__m128 a, __m128 b) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 inf = _mm_set1_ps(INFINITY);
  return _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(a, magnitude), inf), _mm_cmplt_ps(_mm_and_ps(b, magnitude), inf));
}

// The rectangle of the points at the footprint's lowest level: reset to the
// point that set the level when this pass set it (`lowered`, else n), then
// grown by every later point at the level, as ExtendLowestFootprint grows it.
void ExtendLowestRectangle(Footprint& fp, const float* wx, const float* wy, const float* wz, size_t n, size_t lowered) {
  size_t from = 0;
  if (lowered < n) {
    fp.minX = fp.maxX = wx[lowered];
    fp.minY = fp.maxY = wy[lowered];
    from = lowered + 1;
  }
  for (size_t i = from; i < n; ++i) {
    if (wz[i] != fp.lowestZ || !std::isfinite(wz[i]) || !std::isfinite(wx[i]) || !std::isfinite(wy[i])) continue;
    fp.minX = std::fmin(fp.minX, wx[i]);
    fp.maxX = std::fmax(fp.maxX, wx[i]);
    fp.minY = std::fmin(fp.minY, wy[i]);
    fp.maxY = std::fmax(fp.maxY, wy[i]);
  }
}

void FoldOneByOne(const float* unscaled, const float* scaled, size_t n, float& lowestUnscaled, float& lowestScaled) {
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(unscaled[i]) || !std::isfinite(scaled[i])) continue;
    lowestUnscaled = LowerHeight(lowestUnscaled, unscaled[i]);
    lowestScaled = LowerHeight(lowestScaled, scaled[i]);
  }
}

}  // namespace

void FoldHeightPairs(const float* unscaled, const float* scaled, size_t n, float& lowestUnscaled,
                     float& lowestScaled) {
  // Any order of taking minima gives the same value, and every value but
  // zero has one bit pattern; only a minimum of zero (+0 or -0, equal but
  // told apart by LowerHeight) is worked out one by one.
  const __m128 inf = _mm_set1_ps(INFINITY);
  __m128 lowU = _mm_set1_ps(lowestUnscaled), lowS = _mm_set1_ps(lowestScaled);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 u = _mm_loadu_ps(unscaled + i), s = _mm_loadu_ps(scaled + i);
    const __m128 keep = FiniteLanes(u, s);
    lowU = _mm_min_ps(lowU, _mm_or_ps(_mm_and_ps(keep, u), _mm_andnot_ps(keep, inf)));
    lowS = _mm_min_ps(lowS, _mm_or_ps(_mm_and_ps(keep, s), _mm_andnot_ps(keep, inf)));
  }
  alignas(16) float u4[4], s4[4];
  _mm_store_ps(u4, lowU);
  _mm_store_ps(s4, lowS);
  float u = std::min(std::min(u4[0], u4[1]), std::min(u4[2], u4[3]));
  float s = std::min(std::min(s4[0], s4[1]), std::min(s4[2], s4[3]));
  for (; i < n; ++i) {
    if (!std::isfinite(unscaled[i]) || !std::isfinite(scaled[i])) continue;
    u = std::min(u, unscaled[i]);
    s = std::min(s, scaled[i]);
  }
  if (u == 0.0f || s == 0.0f) {
    FoldOneByOne(unscaled, scaled, n, lowestUnscaled, lowestScaled);
    return;
  }
  lowestUnscaled = u;
  lowestScaled = s;
}

void FoldMeshHeights(const RwV3d* vertices, int32_t count, const RwMatrix& ltm, const FrameAxes& axes,
                     const RwV3d& origin, float h, float v, float& lowestUnscaled, float& lowestScaled) {
  alignas(16) float unscaled[kPass], scaled[kPass];
  for (size_t start = 0; start < static_cast<size_t>(std::max(count, 0)); start += kPass) {
    const size_t n = std::min(kPass, static_cast<size_t>(count) - start);
    const RwV3d* p = vertices + start;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) FourVertexHeights(p + i, ltm, axes, origin, h, v, unscaled + i, scaled + i);
    for (; i < n; ++i) VertexHeights(p[i], ltm, axes, origin, h, v, unscaled[i], scaled[i]);
    FoldHeightPairs(unscaled, scaled, n, lowestUnscaled, lowestScaled);
  }
}

namespace {

// One pass of up to kPass world points into the footprint, one by one as
// ExtendLowestFootprint takes them: the highest as the first point above all
// before it, the lowest level where it was last lowered, if it was.
void FootprintOneByOne(Footprint& fp, const float* wx, const float* wy, const float* wz, size_t n) {
  float lowest = fp.lowestZ, highest = fp.highestZ;
  size_t lowered = n;
  for (size_t i = 0; i < n; ++i) {
    if (!std::isfinite(wx[i]) || !std::isfinite(wy[i]) || !std::isfinite(wz[i])) continue;
    if (wz[i] > highest) highest = wz[i];
    if (wz[i] < lowest) {
      lowest = wz[i];
      lowered = i;
    }
  }
  fp.highestZ = highest;
  if (lowered < n) fp.lowestZ = lowest;
  ExtendLowestRectangle(fp, wx, wy, wz, n, lowered);
}

}  // namespace

void ExtendLowestFootprintByMesh(Footprint& fp, const RwV3d* vertices, int32_t count, const RwMatrix& ltm) {
  alignas(16) float wx[kPass], wy[kPass], wz[kPass];
  const __m128 inf = _mm_set1_ps(INFINITY), negInf = _mm_set1_ps(-INFINITY);
  for (size_t start = 0; start < static_cast<size_t>(std::max(count, 0)); start += kPass) {
    const size_t n = std::min(kPass, static_cast<size_t>(count) - start);
    WorldPoints(vertices + start, n, ltm, wx, wy, wz);
    // The lowest and highest height of the points with every coordinate
    // finite, four lanes at a time. Any order gives the same values, and
    // every value but zero has one bit pattern; a pass whose lowest or
    // highest is zero (+0 and -0 told apart by which came first) is taken
    // one by one.
    __m128 low = inf, high = negInf;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128 x = _mm_load_ps(wx + i), y = _mm_load_ps(wy + i), z = _mm_load_ps(wz + i);
      const __m128 keep = _mm_and_ps(FiniteLanes(x, y), FiniteLanes(z, z));
      low = _mm_min_ps(low, _mm_or_ps(_mm_and_ps(keep, z), _mm_andnot_ps(keep, inf)));
      high = _mm_max_ps(high, _mm_or_ps(_mm_and_ps(keep, z), _mm_andnot_ps(keep, negInf)));
    }
    alignas(16) float l4[4], h4[4];
    _mm_store_ps(l4, low);
    _mm_store_ps(h4, high);
    float lowest = std::min(std::min(l4[0], l4[1]), std::min(l4[2], l4[3]));
    float highest = std::max(std::max(h4[0], h4[1]), std::max(h4[2], h4[3]));
    for (; i < n; ++i) {
      if (!std::isfinite(wx[i]) || !std::isfinite(wy[i]) || !std::isfinite(wz[i])) continue;
      lowest = std::min(lowest, wz[i]);
      highest = std::max(highest, wz[i]);
    }
    if (lowest == 0.0f || highest == 0.0f) {
      FootprintOneByOne(fp, wx, wy, wz, n);
      continue;
    }
    if (highest > fp.highestZ) fp.highestZ = highest;
    size_t lowered = n;
    if (lowest < fp.lowestZ) {
      // Where the level was set: the first point at it.
      lowered = 0;
      while (wz[lowered] != lowest || !std::isfinite(wx[lowered]) || !std::isfinite(wy[lowered])) ++lowered;
      fp.lowestZ = lowest;
    }
    ExtendLowestRectangle(fp, wx, wy, wz, n, lowered);
  }
}

}  // namespace bounce
