// World bounds of the meshes under a frame: which atomics count, how deep and
// wide the walk goes, and when a geometry's cached local box is measured
// again.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "bounce/scenery_mesh_bounds.h"
#include "bounce/state.h"
#include "tests/scenery/scenery_fixture.h"

using namespace bounce;

using game::RpAtomic;
using game::RwFrame;
using game::RwV3d;
using render_test::Matrix;
using render_test::Placement;
using scenery_test::BoxVertices;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectBox(const BoundsBox& b, float x0, float y0, float z0, float x1, float y1, float z1) {
  EXPECT_FLOAT_EQ(b.minX, x0);
  EXPECT_FLOAT_EQ(b.minY, y0);
  EXPECT_FLOAT_EQ(b.minZ, z0);
  EXPECT_FLOAT_EQ(b.maxX, x1);
  EXPECT_FLOAT_EQ(b.maxY, y1);
  EXPECT_FLOAT_EQ(b.maxZ, z1);
}

class MeshBoundsTest : public scenery_test::SceneryTest {};

// A turned root with a mesh of its own, a rendered child mesh and an
// unrendered one: the root's mesh counts rendered or not, the child's only
// when rendered; corners are transformed by each frame's world matrix.
TEST_F(MeshBoundsTest, WorldBoxOfRootAndRenderedChildMeshes) {
  // Turned a quarter about z: local x runs along world y.
  RwFrame* root = rw_->Frame(Matrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {10, 20, 5}));
  rw_->Atomic(root, BoxVertices({0, 0, 0}, {2, 1, 3}), 0);  // not rendered, first level
  RwFrame* child = rw_->Frame(Placement({0, 0, 3}), root);
  rw_->Atomic(child, BoxVertices({-1, -1, 0}, {1, 1, 4}));
  RwFrame* hidden = rw_->Frame(Placement({0, 0, 50}), root);
  rw_->Atomic(hidden, BoxVertices({0, 0, 0}, {1, 1, 1}), 0);

  bounce::BoundsBox box;
  bounce::MeasureMeshBounds(root, box, 0);
  ExpectBox(box, 9, 19, 5, 11, 22, 12);

  // The same meshes vertex by vertex give the same lowest and highest points.
  bounce::Footprint fp;
  bounce::AccumulateFrameBounds(root, fp, 0);
  EXPECT_FLOAT_EQ(fp.lowestZ, 5);
  EXPECT_FLOAT_EQ(fp.highestZ, 12);
  EXPECT_FLOAT_EQ(fp.minX, 9);
  EXPECT_FLOAT_EQ(fp.maxX, 10);
  EXPECT_FLOAT_EQ(fp.minY, 20);
  EXPECT_FLOAT_EQ(fp.maxY, 22);
}

TEST_F(MeshBoundsTest, GeometriesOutsideTheLimitsAreSkipped) {
  struct Case {
    const char* what;
    int32_t vertexCount;   // written over the real count (4 vertices exist)
    int32_t morphTargets;
    bool vertexArray;
    bool counts;
  } cases[] = {
      {"plain", 8, 1, true, true},
      {"no vertices", 0, 1, true, false},
      {"negative count", -3, 1, true, false},
      {"no morph target", 8, 0, true, false},
      {"no vertex array", 8, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RwFrame* f = rw_->Frame(Placement({0, 0, 0}));
    RpAtomic* a = rw_->Atomic(f, BoxVertices({0, 0, 0}, {1, 1, 1}));
    game::RpGeometry* g = a->geometry.get();
    g->vertexCount = c.vertexCount;
    g->morphTargetCount = c.morphTargets;
    if (!c.vertexArray) g->morphTargets->vertices.raw = 0;
    bounce::BoundsBox box;
    bounce::MeasureMeshBounds(f, box, 0);
    EXPECT_EQ(bounce::IsUsableBox(box), c.counts);
    bounce::Footprint fp;
    bounce::AccumulateFrameBounds(f, fp, 0);
    EXPECT_EQ(std::isfinite(fp.lowestZ), c.counts);
  }

  // 131072 vertices are walked, one more is not.
  std::vector<RwV3d> many(131073, RwV3d{0, 0, 0});
  many.back() = {0, 0, 7};
  RwFrame* f = rw_->Frame(Placement({0, 0, 0}));
  RpAtomic* a = rw_->Atomic(f, many);
  bounce::BoundsBox box;
  bounce::MeasureMeshBounds(f, box, 0);
  EXPECT_FALSE(bounce::IsUsableBox(box));
  a->geometry->vertexCount = 131072;
  many[131071] = {0, 0, 6};
  std::copy(many.begin(), many.end() - 1, a->geometry->morphTargets->vertices.get());
  MeasureMeshBounds(f, box, 0);
  EXPECT_EQ(box.maxZ, 6.0f);
}

// Non-finite vertices never enter a box; a mesh with only such vertices adds
// nothing.
TEST_F(MeshBoundsTest, NonFiniteVerticesAreIgnored) {
  RwFrame* f = rw_->Frame(Placement({0, 0, 0}));
  rw_->Atomic(f, {{kNaN, 0, 0}, {1, 1, 1}, {2, 2, std::numeric_limits<float>::infinity()}, {0, 0, -1}});
  RwFrame* child = rw_->Frame(Placement({0, 0, 0}), f);
  rw_->Atomic(child, {{kNaN, kNaN, kNaN}});
  bounce::BoundsBox box;
  bounce::MeasureMeshBounds(f, box, 0);
  ExpectBox(box, 0, 0, -1, 1, 1, 1);
}

// Sixteen levels are walked and the seventeenth is not; a frame's first 64
// objects count.
TEST_F(MeshBoundsTest, WalkStopsAtSixteenLevelsAndSixtyFourObjects) {
  RwFrame* root = rw_->Frame(Placement({0, 0, 0}));
  RwFrame* level = root;
  for (int depth = 1; depth <= 16; ++depth) {
    level = rw_->Frame(Placement({0, 0, 1}), level);
    rw_->Atomic(level, {{0, 0, 0}});
  }
  bounce::BoundsBox box;
  bounce::MeasureMeshBounds(root, box, 0);
  EXPECT_EQ(box.maxZ, 15.0f);  // the mesh at depth 16 (height 16) is not reached
  bounce::Footprint fp;
  bounce::AccumulateFrameBounds(root, fp, 0);
  EXPECT_EQ(fp.highestZ, 15.0f);

  RwFrame* wide = rw_->Frame(Placement({0, 0, 0}));
  for (int i = 0; i < 65; ++i) rw_->Atomic(wide, {{0, 0, float(i)}});
  bounce::BoundsBox w;
  bounce::MeasureMeshBounds(wide, w, 0);
  EXPECT_EQ(w.maxZ, 63.0f);
}

// The cache answers while the vertex array, count and first and last vertex
// are unchanged; a change of any of them measures the geometry again.
TEST_F(MeshBoundsTest, CachedLocalBoxIsReusedUntilTheGeometryChanges) {
  RwFrame* f = rw_->Frame(Placement({0, 0, 0}));
  RpAtomic* a = rw_->Atomic(f, {{0, 0, 0}, {0, 0, 5}, {0, 0, 1}});
  game::RpGeometry* g = a->geometry.get();
  RwV3d* v = g->morphTargets->vertices.get();
  auto top = [&] {
    bounce::BoundsBox box;
    bounce::MeasureMeshBounds(f, box, 0);
    return box.maxZ;
  };
  EXPECT_EQ(top(), 5.0f);
  EXPECT_EQ(bounce::Bounce().MeshBoundsCache.size(), 1u);

  v[1] = {0, 0, 9};  // a middle vertex: the cached box still answers
  EXPECT_EQ(top(), 5.0f);
  v[2] = {0, 0, 2};  // the last vertex: measured again
  EXPECT_EQ(top(), 9.0f);
  v[1] = {0, 0, 4};
  v[0] = {0, 0, -0.0f};  // -0 and +0 differ bit for bit
  EXPECT_EQ(top(), 4.0f);
  g->vertexCount = 2;  // the count
  EXPECT_EQ(top(), 4.0f);
  v[1] = {0, 0, 3};
  g->vertexCount = 3;
  EXPECT_EQ(top(), 3.0f);
  // The same geometry under a moved frame: the cached local box moves along.
  f->modelling.pos.z = 100;
  EXPECT_EQ(top(), 103.0f);
  EXPECT_EQ(bounce::Bounce().MeshBoundsCache.size(), 1u);
}

}  // namespace
