#pragma once
// The RenderWare structures the render-time bounce reads and writes, with
// only the fields it uses. Every offset is the game's; the static_asserts pin
// them so the 32-bit DLL and the 64-bit host tests see the same layout.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

namespace game {

struct RwV3d {
  float x, y, z;
};
static_assert(sizeof(RwV3d) == 12);

// A RenderWare matrix. In a game frame "up" holds the forward axis and "at"
// the vertical one.
struct RwMatrix {
  RwV3d right;
  uint32_t flags;  // bits 0x00000003: matrix type; 0x00020000: internal identity
  RwV3d up;
  uint32_t pad1;
  RwV3d at;
  uint32_t pad2;
  RwV3d pos;
  uint32_t pad3;
};
static_assert(sizeof(RwMatrix) == 64);
static_assert(offsetof(RwMatrix, flags) == 0x0C);
static_assert(offsetof(RwMatrix, up) == 0x10);
static_assert(offsetof(RwMatrix, at) == 0x20);
static_assert(offsetof(RwMatrix, pos) == 0x30);

// The matrix type bits and the internal identity bit: every matrix the bounce
// writes has them cleared, so RenderWare treats it as a general matrix.
constexpr uint32_t kRwMatrixTypeAndIdentityBits = 0x00020003u;

struct RwFrame;

// A link of a RenderWare list; a list head is a link whose neighbours point
// back at it.
struct RwLink {
  Ptr32<RwLink> next;
  Ptr32<RwLink> prev;
};
static_assert(sizeof(RwLink) == 8);

// The first bytes of every RenderWare object (atomic, clump, frame): its type
// and its parent (for an atomic or a clump its frame, for a frame its parent
// frame).
struct RwObjectHeader {
  uint8_t type;  // 1 atomic, 2 clump
  uint8_t subType;
  uint8_t flags;
  uint8_t privateFlags;
  Ptr32<RwFrame> parent;
};
static_assert(sizeof(RwObjectHeader) == 8);
static_assert(offsetof(RwObjectHeader, parent) == 0x04);

constexpr uint8_t kRwAtomic = 1;
constexpr uint8_t kRwClump = 2;

struct RwFrame {
  RwObjectHeader object;  // object.parent: the parent frame
  uint8_t unused08[0x08];
  RwMatrix modelling;
  uint8_t unused50[0x40];
  RwLink objectList;  // head of the attached objects (atomics link in at +0x08)
  Ptr32<RwFrame> child;
  Ptr32<RwFrame> next;
};
static_assert(offsetof(RwFrame, object) + offsetof(RwObjectHeader, parent) == 0x04);
static_assert(offsetof(RwFrame, modelling) == 0x10);
static_assert(offsetof(RwFrame, modelling) + offsetof(RwMatrix, flags) == 0x1C);
static_assert(offsetof(RwFrame, modelling) + offsetof(RwMatrix, up) == 0x20);
static_assert(offsetof(RwFrame, modelling) + offsetof(RwMatrix, at) == 0x30);
static_assert(offsetof(RwFrame, modelling) + offsetof(RwMatrix, pos) == 0x40);
static_assert(offsetof(RwFrame, objectList) == 0x90);
static_assert(offsetof(RwFrame, child) == 0x98);
static_assert(offsetof(RwFrame, next) == 0x9C);

struct RpMorphTarget {
  uint8_t unused00[0x14];
  Ptr32<RwV3d> vertices;
};
static_assert(offsetof(RpMorphTarget, vertices) == 0x14);

struct RpGeometry {
  uint8_t unused00[0x14];
  int32_t vertexCount;
  int32_t morphTargetCount;
  uint8_t unused1C[0x5C - 0x1C];
  Ptr32<RpMorphTarget> morphTargets;
};
static_assert(offsetof(RpGeometry, vertexCount) == 0x14);
static_assert(offsetof(RpGeometry, morphTargetCount) == 0x18);
static_assert(offsetof(RpGeometry, morphTargets) == 0x5C);

struct RpAtomic {
  RwObjectHeader object;  // object.flags: 0x04 = rendered
  RwLink inFrame;         // link in its frame's object list
  uint8_t unused10[0x08];
  Ptr32<RpGeometry> geometry;
};
static_assert(offsetof(RpAtomic, object) + offsetof(RwObjectHeader, flags) == 0x02);
static_assert(offsetof(RpAtomic, inFrame) == 0x08);
static_assert(offsetof(RpAtomic, geometry) == 0x18);

constexpr uint8_t kRpAtomicRender = 0x04;

// A skinned clump's bone hierarchy.
struct SkinHierarchy {
  uint32_t flags;  // 0x4000: the bone matrices are in local space
  int32_t nodeCount;
  Ptr32<RwMatrix> matrices;  // nodeCount matrices of 64 bytes
};
static_assert(offsetof(SkinHierarchy, nodeCount) == 0x04);
static_assert(offsetof(SkinHierarchy, matrices) == 0x08);

constexpr uint32_t kSkinLocalSpaceMatrices = 0x4000;

// One vertex of the immediate-mode 3D calls.
struct RwIm3DVertex {
  RwV3d position;
  RwV3d normal;
  uint32_t argb;
  float u;
  float v;
};
static_assert(sizeof(RwIm3DVertex) == 36);
static_assert(offsetof(RwIm3DVertex, argb) == 0x18);

// Render state 1: the texture raster (0 = none).
constexpr int32_t kRwRenderStateTextureRaster = 1;
// RwIm3DTransform's flag for vertices that carry their own colour.
constexpr uint32_t kRwIm3DVertexRgba = 2;

}  // namespace game
