/*
 * Tests FootprintGap, the signed gap between two rectangles given by centre, heading, half-width
 * and half-length, and TaxiFootprintGap, which measures an agent's rectangle against one given
 * directly. Hand-worked cases fix exact gaps. A random test checks the gap against a separate
 * polygon test. That test builds corners with Corners, uses Cross in Inside and EdgesCross to
 * decide Overlap, and uses PointSegment in Distance to measure how far apart disjoint rectangles
 * are.
 */
#include "taxi/footprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

namespace {

using taxi::Vec2;

TEST(FootprintGap, SideBySideAndOverlapping) {
  struct Case {
    const char* name;
    Vec2 centreB, headingB;
    float want;
  } cases[] = {
      // A is 1.0 x 2.5 facing +y, B the same size.
      {"1 m apart side by side", {3, 0}, {0, 1}, 1.0f},
      {"overlapping by 0.3 m side by side", {1.7f, 0}, {0, 1}, -0.3f},
      {"1 m apart nose to tail", {0, 6}, {0, -1}, 1.0f},
      {"B turned across, 1 m apart", {4.5f, 0}, {1, 0}, 1.0f},
      {"B's heading too short to use: facing +y", {3, 0}, {0, 0.00005f}, 1.0f},
      {"same place", {0, 0}, {0, 1}, -2.0f},
  };
  // Every case puts A at the origin facing +y with half-width 1 and half-length 2.5, so side by
  // side at x = 3 the gap is 3 - 1 - 1 = 1.
  for (const Case& c : cases)
    EXPECT_NEAR(taxi::FootprintGap({0, 0}, {0, 1}, 1, 2.5f, c.centreB, c.headingB, 1, 2.5f), c.want, 1e-5f) << c.name;
  // Headings need not be unit vectors.
  EXPECT_NEAR(taxi::FootprintGap({0, 0}, {0, 7}, 1, 2.5f, {3, 0}, {0, -0.2f}, 1, 2.5f), 1.0f, 1e-5f);
}

// The corners of a footprint, counter-clockwise.
using Quad = std::array<std::array<double, 2>, 4>;
// The right vector is forward turned clockwise, (fy, -fx). For h = (0, 1) the corners come out as
// (w, -l), (w, l), (-w, l), (-w, -l), which is counter-clockwise.
Quad Corners(Vec2 c, Vec2 h, float halfWidth, float halfLength) {
  const double l = std::hypot(h.x, h.y);
  const double fx = h.x / l, fy = h.y / l, rx = fy, ry = -fx;
  Quad q;
  const double sx[4] = {1, 1, -1, -1}, sy[4] = {-1, 1, 1, -1};
  for (int32_t i = 0; i < 4; ++i)
    q[i] = {c.x + sy[i] * halfLength * fx + sx[i] * halfWidth * rx, c.y + sy[i] * halfLength * fy + sx[i] * halfWidth * ry};
  return q;
}

// The z part of (a - o) x (b - o). It is positive when b lies left of the ray from o through a,
// and zero when the three points are collinear.
double Cross(const std::array<double, 2>& o, const std::array<double, 2>& a, const std::array<double, 2>& b) {
  return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// A point is inside a convex quad when no two edges see it on opposite sides. A zero cross product
// counts as neither side, so points on an edge count as inside.
bool Inside(const Quad& q, const std::array<double, 2>& p) {
  bool pos = false, neg = false;
  for (int32_t i = 0; i < 4; ++i) {
    const double c = Cross(q[i], q[(i + 1) % 4], p);
    pos |= c > 0;
    neg |= c < 0;
  }
  return !(pos && neg);
}

// Strict signs mean touching or collinear edges do not count; such contacts are caught by Inside
// instead.
bool EdgesCross(const std::array<double, 2>& a, const std::array<double, 2>& b, const std::array<double, 2>& c,
                const std::array<double, 2>& d) {
  return Cross(a, b, c) * Cross(a, b, d) < 0 && Cross(c, d, a) * Cross(c, d, b) < 0;
}

// Two convex quads overlap if a corner of one lies in the other or two edges properly cross.
bool Overlap(const Quad& a, const Quad& b) {
  for (int32_t i = 0; i < 4; ++i) {
    if (Inside(a, b[i]) || Inside(b, a[i])) return true;
    for (int32_t j = 0; j < 4; ++j)
      if (EdgesCross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return true;
  }
  return false;
}

double PointSegment(const std::array<double, 2>& p, const std::array<double, 2>& a, const std::array<double, 2>& b) {
  const double dx = b[0] - a[0], dy = b[1] - a[1];
  // Projects p onto ab and clamps t to the segment. For p = (0, 1), a = (-1, 0), b = (1, 0): t =
  // 0.5 and the distance is 1.
  const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy);
}

// For disjoint convex polygons the least distance lies between a vertex of one and an edge of the
// other, so these 32 checks find it.
double Distance(const Quad& a, const Quad& b) {
  double best = 1e30;
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j) {
      best = std::min(best, PointSegment(a[i], b[j], b[(j + 1) % 4]));
      best = std::min(best, PointSegment(b[j], a[i], a[(i + 1) % 4]));
    }
  return best;
}

// Against a plain polygon test: the gap is negative exactly when the
// rectangles overlap, and where they do not it never claims more room than
// there is.
TEST(FootprintGap, AgreesWithAPolygonOverlapTest) {
  // A fixed seed makes every run draw the same 20000 layouts.
  std::mt19937 rng(108u);
  std::uniform_real_distribution<float> pos(-6, 6), size(0.2f, 3), angle(-3.1416f, 3.1416f);
  int32_t overlaps = 0, apart = 0;
  for (int32_t k = 0; k < 20000; ++k) {
    const Vec2 ca{pos(rng), pos(rng)}, cb{pos(rng), pos(rng)};
    const float ta = angle(rng), tb = angle(rng);
    const Vec2 ha{std::cos(ta), std::sin(ta)}, hb{std::cos(tb), std::sin(tb)};
    const float wa = size(rng), la = size(rng), wb = size(rng), lb = size(rng);
    const float gap = taxi::FootprintGap(ca, ha, wa, la, cb, hb, wb, lb);
    // Near-zero gaps are skipped, since rounding could put touching rectangles on either side of
    // the overlap test.
    if (std::fabs(gap) < 1e-3f) continue;
    const Quad a = Corners(ca, ha, wa, la), b = Corners(cb, hb, wb, lb);
    const bool overlap = Overlap(a, b);
    ASSERT_EQ(gap < 0, overlap) << k << " gap " << gap;
    if (!overlap) {
      // The gap may understate the room between them but must not exceed the true distance.
      ASSERT_LE(gap, Distance(a, b) + 1e-4) << k;
      ++apart;
    } else {
      ++overlaps;
    }
  }
  // Both outcomes were tried plenty of times.
  EXPECT_GT(overlaps, 1000);
  EXPECT_GT(apart, 1000);
}

TEST(TaxiFootprintGap, AgentHeadingIsItsForwardElseItsVelocity) {
  taxi::TaxiAgent a;
  a.position = {4.5f, 0, 0};
  a.halfWidth = 1.0f;
  a.halfLength = 2.5f;
  // Facing +x: 2.5 m of it reach toward the cab's side, 1 m apart.
  a.forward = {1, 0};
  a.velocity = {0, 5};
  EXPECT_NEAR(taxi::TaxiFootprintGap({0, 0, 0}, {0, 1}, a), 1.0f, 1e-5f);
  // No forward vector: headed along its velocity, so 2.5 m apart.
  a.forward = {0, 0};
  EXPECT_NEAR(taxi::TaxiFootprintGap({0, 0, 0}, {0, 1}, a), 2.5f, 1e-5f);
  // Standing still without one: headed +y.
  a.velocity = {0, 0};
  EXPECT_NEAR(taxi::TaxiFootprintGap({0, 0, 0}, {0, 1}, a), 2.5f, 1e-5f);
}

}  // namespace
