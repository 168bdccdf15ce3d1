/*
 * Draws the cigarette on each rendered ped that an active smoking entry tracks, and emits its
 * smoke. The hook finds the ped's entry and reads the right-hand bone from a usable skin
 * hierarchy. It draws the twenty vertices as fifteen RW immediate-mode line segments, and paces
 * tip smoke and exhale puffs from the strip animation's blend weight and time. The entry's
 * nextTipSmoke and nextExhale carry that pacing between frames.
 */
#include "club/smoking_render.h"

#include <array>

#include "bounce/rw_calls.h"
#include "club/crowd_anims.h"
#include "club/smoking_decision.h"
#include "club/state.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/clock.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

constexpr int32_t kRightHandBone = 24;
constexpr int32_t kHeadBone = 5;
constexpr int32_t kSmokeParticle = 19;
constexpr int32_t kCigaretteLines = 5;
constexpr int32_t kVerticesPerLine = 4;
constexpr uint64_t kTipSmokeInhalingMs = 350;
constexpr uint64_t kTipSmokeMs = 700;
constexpr uint64_t kExhaleEveryMs = 90;

BoneFrame FrameOf(const game::RwMatrix& m) {
  return {{m.right.x, m.right.y, m.right.z},
          {m.up.x, m.up.y, m.up.z},
          {m.at.x, m.at.y, m.at.z},
          {m.pos.x, m.pos.y, m.pos.z}};
}

game::RwV3d Rw(Vec3 v) { return {v.x, v.y, v.z}; }

const game::RwMatrix* Bone(game::SkinHierarchy* h, int32_t bone) {
  const int32_t index = game::rw::SkinBoneIndex(h, bone);
  // A skin index outside the hierarchy's nodes gives null, so callers skip drawing instead of
  // reading past the matrices.
  if (index < 0 || index >= h->nodeCount) return nullptr;
  return h->matrices.get() + index;
}

SmokingPed* ActiveEntryOf(CPed* ped, const game::PoolView& pool) {
  for (SmokingPed& e : Club().smoking.peds)
    if (e.active && e.ped == ped && pool.Resolve(e.handle) == reinterpret_cast<uintptr_t>(ped)) return &e;
  return nullptr;
}

void DrawCigarette(const BoneFrame& hand, bool inhaling) {
  const std::array<CigaretteVertex, 20> mesh = CigaretteVertices(hand, inhaling);
  std::array<game::RwIm3DVertex, 20> vertices{};
  for (size_t k = 0; k < mesh.size(); ++k) {
    vertices[k].position = Rw(mesh[k].position);
    vertices[k].argb = mesh[k].argb;
  }
  const uint32_t raster = game::rw::RenderStateGet(game::kRwRenderStateTextureRaster);
  // The raster is cleared so the lines show plain vertex colour, and the old value is put back
  // whether or not the transform succeeded.
  game::rw::RenderStateSet(game::kRwRenderStateTextureRaster, 0);
  if (game::rw::Im3DTransform(vertices.data(), static_cast<int32_t>(vertices.size()), nullptr,
                              game::kRwIm3DVertexRgba)) {
    // Three segments per line, k to k+1 within it, so no segment joins two lines.
    for (int32_t j = 0; j < kCigaretteLines; ++j)
      for (int32_t k = 0; k < kVerticesPerLine - 1; ++k)
        game::rw::Im3DRenderLine(kVerticesPerLine * j + k, kVerticesPerLine * j + k + 1);
    game::rw::Im3DEnd();
  }
  game::rw::RenderStateSet(game::kRwRenderStateTextureRaster, raster);
}

}  // namespace

void SmokingPropsRenderHook(CPed* ped) {
  if (!profiles::Verified().IsRetailExecutable || !Club().LocalCrowd || game::IsGamePaused() || !ped ||
      profiles::Verified().SkinClumpHierarchyGetter == 0 || Club().smoking.peds.empty())
    return;
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  if (!pool) return;
  SmokingPed* entry = ActiveEntryOf(ped, *pool);
  if (!entry) return;
  // A hierarchy in local space holds bone matrices relative to their
  // parents: read as world positions they put the cigarette near the
  // world's origin. Such a ped gets no prop.
  game::SkinHierarchy* h = bounce::GetUsableSkinHierarchy(ped->entity.rwObject.get());
  if (!h) return;
  const game::RwMatrix* hand = Bone(h, kRightHandBone);
  if (!hand) return;

  const CAnimBlendAssociation* a = FindStripAssociation(ped);
  const float w = a ? a->blendAmount : 0.0f;
  const float t = a ? a->currentTime : -1.0f;
  // Needs the strip animation to dominate the blend and its time in [1.85, 2.85); with no
  // association w is 0 and this is false.
  const bool inhaling = w > 0.5f && t >= 1.85f && t < 2.85f;
  const BoneFrame handFrame = FrameOf(*hand);
  DrawCigarette(handFrame, inhaling);

  const uint64_t now = platform::TickCount64();
  if (now >= entry->nextTipSmoke) {
    // For example, at now=10000 the next tip puff is due at 10350 while inhaling and at 10700
    // otherwise.
    entry->nextTipSmoke = now + (inhaling ? kTipSmokeInhalingMs : kTipSmokeMs);
    game::particle::Add(kSmokeParticle, Rw(CigaretteTip(handFrame)), {0.0f, 0.0f, 0.012f}, nullptr, 0.025f, 0, 0, 0,
                        1200);
  }
  if (w > 0.5f && t >= 3.05f && t < 4.3f && now >= entry->nextExhale) {
    entry->nextExhale = now + kExhaleEveryMs;
    const game::RwMatrix* head = Bone(h, kHeadBone);
    // nextExhale is already advanced, so a missing head bone skips puffs until 90 ms later.
    if (!head) return;
    // k falls from 1 at t=3.05 to about 0 at t=4.3. At t=3.675, k is 0.5, which gives an upward
    // speed of 0.01 along the head's up axis and a size of 0.04.
    const float k = 1.0f - (t - 3.05f) / 1.2500002f;
    const game::RwV3d at{head->pos.x + 0.025f * head->right.x + 0.117f * head->up.x,
                         head->pos.y + 0.025f * head->right.y + 0.117f * head->up.y,
                         head->pos.z + 0.025f * head->right.z + 0.117f * head->up.z};
    const game::RwV3d velocity{0.02f * k * head->up.x, 0.02f * k * head->up.y, 0.02f * k * head->up.z + 0.006f};
    game::particle::Add(kSmokeParticle, at, velocity, nullptr, 0.03f + 0.02f * k, 0, 0, 0, 1400);
  }
}

}  // namespace club
