#include "bounce/height_fold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "bounce/frame_math.h"

using namespace bounce;

using game::RwMatrix;
using game::RwV3d;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The fold as the bounce first wrote it: each vertex transformed, its scaled
// height solved, both folded with LowerHeight when both are finite.
void FoldOneVertexAtATime(const std::vector<RwV3d>& vertices, const RwMatrix& m, const FrameAxes& axes,
                          const RwV3d& origin, float h, float v, float& lowU, float& lowS) {
  for (const RwV3d& p : vertices) {
    const RwV3d world{m.right.x * p.x + m.up.x * p.y + m.at.x * p.z + m.pos.x,
                      m.right.y * p.x + m.up.y * p.y + m.at.y * p.z + m.pos.y,
                      m.right.z * p.x + m.up.z * p.y + m.at.z * p.z + m.pos.z};
    const float scaled = origin.z + ScaleVectorInFrameAxesZ(axes, Sub(world, origin), h, v);
    if (!std::isfinite(world.z) || !std::isfinite(scaled)) continue;
    lowU = LowerHeight(lowU, world.z);
    lowS = LowerHeight(lowS, scaled);
  }
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

struct Draw {
  uint32_t seed;
  uint32_t Next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  float Unit() { return static_cast<float>(Next() % 20001) / 10000.0f - 1.0f; }
  // Mostly plain numbers; now and then a zero of either sign, a value that
  // cancels to zero, an infinity or a NaN.
  float Value(float scale) {
    switch (Next() % 16) {
      case 0: return 0.0f;
      case 1: return -0.0f;
      case 2: return kInf;
      case 3: return kNaN;
      default: return Unit() * scale;
    }
  }
  RwV3d Point(float scale) { return {Value(scale), Value(scale), Value(scale)}; }
};

}  // namespace

// Random meshes (a fixed seed) of every length around the four-lane and
// pass boundaries, under frames that are tilted, flat (every height exactly
// zero, so that +0 and -0 tie) or degenerate, fold to the bits of the one by
// one fold, whatever minima they start from.
TEST(HeightFold, MeshFoldIsTheOneByOneFold) {
  Draw draw{2024};
  const float starts[] = {kInf, 0.0f, -0.0f, 1.5f, -3.0f};
  for (int round = 0; round < 3000; ++round) {
    const int count = static_cast<int>(draw.Next() % 140);
    const int shape = round % 4;
    std::vector<RwV3d> vertices(static_cast<size_t>(count));
    for (RwV3d& p : vertices) p = shape == 1 ? RwV3d{draw.Unit(), draw.Unit(), (draw.Next() & 1) ? 0.0f : -0.0f}
                                             : draw.Point(shape == 3 ? 1e30f : 2.0f);
    RwMatrix ltm{};
    RwMatrix frame{};
    RwV3d origin{};
    if (shape == 1) {
      // Flat: identity axes, no height anywhere.
      ltm.right = {1, 0, 0};
      ltm.up = {0, 1, 0};
      ltm.at = {0, 0, 1};
      ltm.pos = {draw.Unit(), draw.Unit(), (draw.Next() & 1) ? 0.0f : -0.0f};
      frame = ltm;
      origin = {draw.Unit(), draw.Unit(), (draw.Next() & 1) ? 0.0f : -0.0f};
    } else {
      ltm.right = draw.Point(1.0f);
      ltm.up = draw.Point(1.0f);
      ltm.at = {draw.Unit(), draw.Unit(), 1.0f};
      ltm.pos = {draw.Unit() * 10, draw.Unit() * 10, draw.Unit() * 10};
      frame.right = {1, draw.Unit() * 0.1f, 0};
      frame.up = {draw.Unit() * 0.1f, 1, 0};
      frame.at = shape == 2 ? frame.right : RwV3d{0, 0, 1};  // shape 2: degenerate axes
      origin = {draw.Unit(), draw.Unit(), draw.Unit()};
    }
    const FrameAxes axes = PrepareFrameAxes(frame);
    const float h = 1.0f + draw.Unit() * 0.2f, v = 1.0f + draw.Unit() * 0.2f;
    const float startU = starts[draw.Next() % 5], startS = starts[draw.Next() % 5];

    float wantU = startU, wantS = startS, gotU = startU, gotS = startS;
    FoldOneVertexAtATime(vertices, ltm, axes, origin, h, v, wantU, wantS);
    FoldMeshHeights(vertices.data(), count, ltm, axes, origin, h, v, gotU, gotS);
    ASSERT_TRUE(SameBits(gotU, wantU)) << "round " << round << " unscaled " << gotU << " want " << wantU;
    ASSERT_TRUE(SameBits(gotS, wantS)) << "round " << round << " scaled " << gotS << " want " << wantS;
  }
}

// Height pairs folded four at a time give the one by one fold's bits, the
// order of tied signed zeros included.
TEST(HeightFold, PairFoldIsTheOneByOneFold) {
  Draw draw{7};
  for (int round = 0; round < 5000; ++round) {
    const size_t n = draw.Next() % 40;
    std::vector<float> u(n), s(n);
    for (size_t i = 0; i < n; ++i) {
      u[i] = draw.Value(round % 2 ? 1e-3f : 5.0f);
      s[i] = draw.Value(5.0f);
    }
    float wantU = kInf, wantS = kInf, gotU = kInf, gotS = kInf;
    for (size_t i = 0; i < n; ++i) {
      if (!std::isfinite(u[i]) || !std::isfinite(s[i])) continue;
      wantU = LowerHeight(wantU, u[i]);
      wantS = LowerHeight(wantS, s[i]);
    }
    FoldHeightPairs(u.data(), s.data(), n, gotU, gotS);
    ASSERT_TRUE(SameBits(gotU, wantU)) << round;
    ASSERT_TRUE(SameBits(gotS, wantS)) << round;
  }
}

// Footprints grown a mesh at a time take the points as ExtendLowestFootprint
// does one by one, whatever footprint they start from: random meshes (a fixed
// seed) with levels that repeat, signed zeros, infinities and NaNs.
TEST(HeightFold, MeshFootprintIsTheOneByOneFootprint) {
  Draw draw{31};
  for (int round = 0; round < 3000; ++round) {
    const int count = static_cast<int>(draw.Next() % 150);
    std::vector<RwV3d> vertices(static_cast<size_t>(count));
    // Few distinct heights, so that the lowest level holds several points.
    for (RwV3d& p : vertices) {
      p = draw.Point(3.0f);
      if (draw.Next() % 3)
        p.z = static_cast<float>(static_cast<int>(draw.Next() % 4)) * ((draw.Next() & 1) ? 1.0f : -1.0f);
      // Now and then a mesh with no height at all: infinite or NaN.
      if (round % 5 == 2) p.z = (draw.Next() & 1) ? kInf : kNaN;
    }
    RwMatrix ltm{};
    ltm.right = {1, draw.Unit() * 0.1f, 0};
    ltm.up = {draw.Unit() * 0.1f, 1, 0};
    ltm.at = {0, 0, 1};
    ltm.pos = {draw.Unit(), draw.Unit(), (round % 3 == 0) ? -0.0f : 0.0f};
    // A matrix that puts every point infinitely high while x and y stay finite.
    if (round % 7 == 3) ltm.pos.z = kInf;
    Footprint want;
    if (round % 4 == 1) {
      want.lowestZ = 0.0f;
      want.highestZ = 1.0f;
      want.minX = want.maxX = 0.5f;
      want.minY = want.maxY = -0.0f;
    }
    Footprint got = want;
    for (const RwV3d& p : vertices)
      ExtendLowestFootprint(want, {ltm.right.x * p.x + ltm.up.x * p.y + ltm.at.x * p.z + ltm.pos.x,
                                   ltm.right.y * p.x + ltm.up.y * p.y + ltm.at.y * p.z + ltm.pos.y,
                                   ltm.right.z * p.x + ltm.up.z * p.y + ltm.at.z * p.z + ltm.pos.z});
    ExtendLowestFootprintByMesh(got, vertices.data(), count, ltm);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof(Footprint)), 0) << "round " << round;
  }
}

namespace {

bool SameBox(const BoundsBox& a, const BoundsBox& b) { return std::memcmp(&a, &b, sizeof(BoundsBox)) == 0; }

}  // namespace

// Eight corners and more at once: the box ExtendBounds makes point by point,
// signed zeros, infinities and NaNs among the points and in the box grown.
TEST(ExtendBoundsByPoints, SameBitsAsPointByPoint) {
  Draw draw{29};
  for (int round = 0; round < 4000; ++round) {
    SCOPED_TRACE(round);
    BoundsBox start;
    if (round % 3 == 1)
      start = {draw.Value(5), draw.Value(5), draw.Value(5), draw.Value(5), draw.Value(5), draw.Value(5)};
    if (round % 3 == 2) {
      const RwV3d p = draw.Point(5);
      ExtendBounds(start, p);
    }
    std::vector<RwV3d> points(static_cast<size_t>(draw.Next() % 12));
    for (RwV3d& p : points) p = round % 5 == 0 ? RwV3d{draw.Unit() * 0.0f, draw.Value(3), -draw.Unit()} : draw.Point(4);
    BoundsBox want = start;
    for (const RwV3d& p : points) ExtendBounds(want, p);
    BoundsBox got = start;
    ExtendBoundsByPoints(got, points.data(), points.size());
    ASSERT_TRUE(SameBox(got, want));
  }
}
