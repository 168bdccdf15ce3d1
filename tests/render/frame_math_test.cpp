#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "bounce/frame_math.h"
#include "tests/support/render_fixture.h"

using namespace bounce;

using game::RwMatrix;
using game::RwV3d;
using render_test::Matrix;
using render_test::ExpectNear;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

RwV3d Scale(RwV3d a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(RwV3d a, RwV3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// An orthonormal frame turned by yaw about z, then pitched about its right axis.
RwMatrix Turned(float yaw, float pitch, RwV3d pos, uint32_t flags = 0) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  RwV3d right{cy, sy, 0};
  RwV3d forward{-sy * cp, cy * cp, sp};
  RwV3d up{sy * sp, -cy * sp, cp};
  return Matrix(right, forward, up, pos, flags);
}

}  // namespace

// In an orthonormal frame the closed form is p' = h p + (v - h)(p . a) a.
TEST(ScaleVectorInFrame, OrthonormalFramesMatchTheClosedForm) {
  struct Case {
    float yaw, pitch, h, v;
    RwV3d p;
  } cases[] = {
      {0.0f, 0.0f, 0.8f, 1.2f, {1, 2, 3}},      {0.0f, 0.0f, 1.2f, 0.8f, {-4, 0.5f, 2}},
      {0.5236f, 0.0f, 0.8f, 1.2f, {3, -1, 2}},  {1.2f, 0.3f, 0.75f, 1.25f, {0.1f, 5, -2}},
      {-2.0f, -0.7f, 1.1f, 0.9f, {10, 20, 30}}, {3.0f, 1.4f, 0.25f, 1.75f, {-1, -1, -1}},
      {0.4f, 0.2f, 1.0f, 1.0f, {7, -8, 9}},
  };
  for (const auto& c : cases) {
    const RwMatrix f = Turned(c.yaw, c.pitch, {100, 200, 300});
    const RwV3d want = bounce::Add(Scale(c.p, c.h), Scale(f.at, (c.v - c.h) * Dot(c.p, f.at)));
    ExpectNear(bounce::ScaleVectorInFrame(c.p, &f, c.h, c.v), want, 1e-4f);
  }
}

// Components follow the frame's own axes, whatever their length or slant.
TEST(ScaleVectorInFrame, SkewAndScaledAxes) {
  struct Case {
    RwMatrix frame;
    RwV3d p, want;
  } cases[] = {
      // Long axes: the coordinates shrink, the result does not change.
      {Matrix({2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {}), {2, 3, 5}, {1.6f, 2.4f, 6}},
      // A forward axis leaning on the right one: still the ground plane.
      {Matrix({1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {}), {2, 3, 5}, {1.6f, 2.4f, 6}},
      // A leaning vertical axis carries its vertical scale along its slant.
      {Matrix({1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {}), {1, 0, 1}, {1.2f, 0, 1.2f}},
      {Matrix({1, 0, 0}, {0, 1, 0}, {1, 0, 1}, {}), {1, 0, 0}, {0.8f, 0, 0}},
  };
  for (const auto& c : cases) ExpectNear(bounce::ScaleVectorInFrame(c.p, &c.frame, 0.8f, 1.2f), c.want, 1e-5f);
}

TEST(ScaleVectorInFrame, DegenerateOrNonFiniteFramesLeaveTheVector) {
  const RwV3d p{1.5f, -2.5f, 3.25f};
  const RwMatrix cases[] = {
      Matrix({1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {}),                 // parallel axes
      Matrix({1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {}),                 // vertical in the ground plane
      Matrix({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {}),                 // no axes
      Matrix({kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}),              // NaN
      Matrix({kInf, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}),              // infinite
      Matrix({0.002f, 0, 0}, {0, 0.002f, 0}, {0, 0, 0.002f}, {}),  // det 8e-9, below 1e-8
  };
  for (const RwMatrix& f : cases) {
    RwV3d got = bounce::ScaleVectorInFrame(p, &f, 0.5f, 2.0f);
    EXPECT_EQ(std::memcmp(&got, &p, sizeof(p)), 0);
  }
  // Just above the limit the frame is used.
  const RwMatrix small = Matrix({0.0022f, 0, 0}, {0, 0.0022f, 0}, {0, 0, 0.0022f}, {});
  ExpectNear(bounce::ScaleVectorInFrame(p, &small, 0.5f, 2.0f), {0.75f, -1.25f, 6.5f}, 1e-5f);
}

TEST(ScaleMatrixInFrame, ScalesAxesAboutTheFramePositionAndClearsTypeBits) {
  const RwMatrix pivot = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30});
  RwMatrix m = Matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {12, 23, 34}, 0xF0F20003u);
  m.pad1 = 0x11111111u;
  m.pad2 = 0x22222222u;
  m.pad3 = 0x33333333u;
  const RwMatrix got = bounce::ScaleMatrixInFrame(m, &pivot, 0.5f, 2.0f);
  ExpectNear(got.right, {0, 0.5f, 0}, 1e-6f);
  ExpectNear(got.up, {-0.5f, 0, 0}, 1e-6f);
  ExpectNear(got.at, {0, 0, 2}, 1e-6f);
  ExpectNear(got.pos, {11, 21.5f, 38}, 1e-5f);
  EXPECT_EQ(got.flags, 0xF0F00000u);
  EXPECT_EQ(got.pad1, 0x11111111u);
  EXPECT_EQ(got.pad2, 0x22222222u);
  EXPECT_EQ(got.pad3, 0x33333333u);

  // A degenerate pivot leaves the matrix, but not its type bits.
  const RwMatrix flat = Matrix({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {10, 20, 30});
  const RwMatrix same = bounce::ScaleMatrixInFrame(m, &flat, 0.5f, 2.0f);
  EXPECT_EQ(std::memcmp(&same.right, &m.right, 12), 0);
  EXPECT_EQ(std::memcmp(&same.pos, &m.pos, 12), 0);
  EXPECT_EQ(same.flags, 0xF0F00000u);
}

// C built as F applied to a local matrix L comes back as L.
TEST(ComposeWithInverseFrame, RecoversTheLocalMatrix) {
  const RwMatrix frames[] = {
      Turned(0.7f, 0.2f, {5, -6, 7}),
      Matrix({2, 0, 0}, {1, 1, 0}, {0, 0.5f, 3}, {1, 2, 3}),
  };
  const RwMatrix local = Matrix({0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}, {0, 0, 1}, {1.5f, -2, 0.25f}, 0x00020002u);
  for (const RwMatrix& f : frames) {
    auto apply = [&](RwV3d v) {
      return bounce::Add(bounce::Add(Scale(f.right, v.x), Scale(f.up, v.y)), Scale(f.at, v.z));
    };
    RwMatrix child = local;
    child.right = apply(local.right);
    child.up = apply(local.up);
    child.at = apply(local.at);
    child.pos = bounce::Add(f.pos, apply(local.pos));
    child.pad2 = 0xABCD;
    RwMatrix out{};
    ASSERT_TRUE(bounce::ComposeWithInverseFrame(&child, &f, &out));
    ExpectNear(out.right, local.right, 1e-5f);
    ExpectNear(out.up, local.up, 1e-5f);
    ExpectNear(out.at, local.at, 1e-5f);
    ExpectNear(out.pos, local.pos, 1e-5f);
    EXPECT_EQ(out.flags, 0u);
    EXPECT_EQ(out.pad2, 0xABCDu);
  }
}

TEST(ComposeWithInverseFrame, DegenerateFrameLeavesOutUntouched) {
  const RwMatrix child = Matrix({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3});
  for (const RwMatrix& f : {Matrix({1, 0, 0}, {1, 0, 0}, {0, 0, 1}, {}), Matrix({kNaN, 0, 0}, {0, 1, 0}, {0, 0, 1}, {})}) {
    RwMatrix out;
    std::memset(&out, 0x5A, sizeof(out));
    EXPECT_FALSE(bounce::ComposeWithInverseFrame(&child, &f, &out));
    for (size_t i = 0; i < sizeof(out); ++i) ASSERT_EQ(reinterpret_cast<const uint8_t*>(&out)[i], 0x5A);
  }
}

TEST(ExtendBounds, GrowsOverFinitePointsOnly) {
  bounce::BoundsBox box;
  const RwV3d points[] = {{1, 2, 3}, {kNaN, -50, -50}, {-50, kInf, -50}, {-50, -50, -kInf}, {-1, 5, 0.5f}};
  for (const RwV3d& p : points) bounce::ExtendBounds(box, p);
  EXPECT_EQ(box.minX, -1);
  EXPECT_EQ(box.minY, 2);
  EXPECT_EQ(box.minZ, 0.5f);
  EXPECT_EQ(box.maxX, 1);
  EXPECT_EQ(box.maxY, 5);
  EXPECT_EQ(box.maxZ, 3);

  bounce::BoundsBox empty;
  bounce::ExtendBounds(empty, {kNaN, 0, 0});
  EXPECT_FALSE(std::isfinite(empty.minZ));
}

TEST(ExtendLowestFootprint, OnlyPointsAtTheLowestLevelSpanTheRectangle) {
  struct Case {
    std::vector<RwV3d> points;
    Footprint want;
  } cases[] = {
      // z = 1, then two points at z = 0: the z = 1 point is dropped from the rectangle.
      {{{9, 9, 1}, {1, 2, 0}, {3, -4, 0}}, {0, 1, 1, 3, -4, 2}},
      // A lower point collapses the rectangle to itself.
      {{{1, 1, 5}, {2, 2, 5}, {7, 8, 4}}, {4, 5, 7, 7, 8, 8}},
      // Higher points never widen it; non-finite points are ignored.
      {{{0, 0, 0}, {100, 100, 0.5f}, {kNaN, 1, -10}, {1, 1, -kInf}}, {0, 0.5f, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    bounce::Footprint fp;
    for (const RwV3d& p : c.points) bounce::ExtendLowestFootprint(fp, p);
    EXPECT_EQ(fp.lowestZ, c.want.lowestZ);
    EXPECT_EQ(fp.highestZ, c.want.highestZ);
    EXPECT_EQ(fp.minX, c.want.minX);
    EXPECT_EQ(fp.maxX, c.want.maxX);
    EXPECT_EQ(fp.minY, c.want.minY);
    EXPECT_EQ(fp.maxY, c.want.maxY);
  }
}

TEST(PivotMatrices, WorldAxesAtThePointWithTheTemplatePadding) {
  RwMatrix templ = Turned(1, 1, {9, 9, 9}, 0x12345678u);
  templ.pad1 = 1;
  templ.pad2 = 2;
  templ.pad3 = 3;
  bounce::Footprint fp;
  bounce::ExtendLowestFootprint(fp, {2, 10, -1});
  ExtendLowestFootprint(fp, {6, 20, -1});
  ExtendLowestFootprint(fp, {100, 100, 4});
  for (const RwMatrix& m :
       {bounce::MakeBoxCentreTransform(fp, templ), bounce::MakeTranslationMatrix(templ, {4, 15, -1})}) {
    ExpectNear(m.right, {1, 0, 0}, 0);
    ExpectNear(m.up, {0, 1, 0}, 0);
    ExpectNear(m.at, {0, 0, 1}, 0);
    ExpectNear(m.pos, {4, 15, -1}, 0);
    EXPECT_EQ(m.flags, 0u);
    EXPECT_EQ(m.pad1, 1u);
    EXPECT_EQ(m.pad2, 2u);
    EXPECT_EQ(m.pad3, 3u);
  }
}

// The height-only form the walks use, the block form that scales two at a
// time and the matrix form give the very bits of the full one, a degenerate
// frame included.
TEST(ScaleVectorInFrame, HeightOnlyBlockAndMatrixFormsAreBitIdentical) {
  const RwMatrix frames[] = {Turned(0.3f, 0.1f, {1, 2, 3}), Turned(-2.5f, 1.2f, {0, 0, 0}),
                             Matrix({2, 0, 0}, {1, 1, 0}, {0.3f, 0, 1}, {}), Matrix({1, 0, 0}, {2, 0, 0}, {0, 0, 1}, {})};
  constexpr int kPoints = 201;  // odd: the block form's last one goes alone
  for (const RwMatrix& f : frames) {
    const FrameAxes axes = PrepareFrameAxes(f);
    RwV3d points[kPoints];
    float block[kPoints];
    for (int i = 0; i < kPoints; ++i)
      points[i] = {std::sin(float(i)) * 7, std::cos(float(i) * 1.7f) * 3, float(i % 13) - 6.5f};
    bounce::ScaleVectorsInFrameAxesZ(axes, points, kPoints, 0.83f, 1.17f, block);
    for (int i = 0; i < kPoints; ++i) {
      const RwV3d& p = points[i];
      const float full = bounce::ScaleVectorInFrameAxes(axes, p, 0.83f, 1.17f).z;
      const float z = bounce::ScaleVectorInFrameAxesZ(axes, p, 0.83f, 1.17f);
      ASSERT_EQ(std::memcmp(&full, &z, 4), 0) << i;
      ASSERT_EQ(std::memcmp(&block[i], &z, 4), 0) << i;
      const RwV3d direct = bounce::ScaleVectorInFrame(p, &f, 0.83f, 1.17f);
      ASSERT_EQ(std::memcmp(&direct.z, &z, 4), 0) << i;
    }
    for (int i = 0; i + 3 < kPoints; i += 4) {
      const RwMatrix m = Matrix(points[i], points[i + 1], points[i + 2], points[i + 3]);
      RwMatrix scaled;
      bounce::ScaleMatrixInFrameAxes(m, axes, f.pos, 0.83f, 1.17f, scaled);
      const RwV3d rows[4] = {bounce::ScaleVectorInFrameAxes(axes, m.right, 0.83f, 1.17f),
                             bounce::ScaleVectorInFrameAxes(axes, m.up, 0.83f, 1.17f),
                             bounce::ScaleVectorInFrameAxes(axes, m.at, 0.83f, 1.17f),
                             Add(f.pos, bounce::ScaleVectorInFrameAxes(axes, Sub(m.pos, f.pos), 0.83f, 1.17f))};
      ASSERT_EQ(std::memcmp(&scaled.right, &rows[0], 12), 0) << i;
      ASSERT_EQ(std::memcmp(&scaled.up, &rows[1], 12), 0) << i;
      ASSERT_EQ(std::memcmp(&scaled.at, &rows[2], 12), 0) << i;
      ASSERT_EQ(std::memcmp(&scaled.pos, &rows[3], 12), 0) << i;
    }
  }
}
