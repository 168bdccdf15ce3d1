/*
 * Mirrors the final skinned pose of a club dancer left to right just before the ped is drawn.
 * VideoDanceRenderHook runs only when the switch is on, the ped has a clump, its club record asks
 * for a video dance, and the strip-group dance is fully blended in. It then validates the skin
 * hierarchy and its world-space matrix array. The bones are saved for the bounce render-restore,
 * copied into the shared PoseScratch, and rewritten by MirrorPose from that copy. The array is
 * then listed in PosedBoneArrays so it is not mirrored a second time.
 */
#include "club/video_dance_render.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "club/crowd_anims.h"
#include "club/dance_associations.h"
#include "club/dance_names.h"
#include "club/state.h"
#include "game/binding.h"
#include "game/pool.h"
#include "game/functions.h"
#include "game/stage_functions.h"
#include "profiles/verified_build.h"

namespace club {

using game::RwMatrix;
using game::RwV3d;

// Bone ids are looked up through SkinBoneIndex. A row whose destination equals its source mirrors
// that bone onto itself. Every other row swaps a pair, and each swapped pair appears in both
// directions.
const std::array<VideoMirrorRow, kVideoMirrorRows> VideoMirrorTable = {{
    {0, 0, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 0}},
    {1, 1, {1, 0, 0.000003f}, {0, 1, -0.000003f}, {0.000003f, -0.000003f, -1}, {0, 0, 0.007328f}},
    {2, 2, {1, 0, 0}, {0, 1, 0.000006f}, {0, 0.000006f, -1}, {0, 0, -0.00082f}},
    {51,
     41,
     {0.999978f, 0.006583f, -0.000018f},
     {-0.006583f, 0.999978f, -0.000026f},
     {-0.000017f, -0.000026f, -1},
     {0, 0, -0.007328f}},
    {41,
     51,
     {0.999978f, -0.006583f, -0.000017f},
     {0.006583f, 0.999978f, -0.000026f},
     {-0.000018f, -0.000026f, -1},
     {0, 0, -0.007328f}},
    {3, 3, {1, 0, 0}, {0, 1, 0.000006f}, {0, 0.000006f, -1}, {0, 0, -0.00082f}},
    {4, 4, {1, 0, 0}, {0, 1, 0.000006f}, {0, 0.000006f, -1}, {0, 0, -0.00082f}},
    {21, 31, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.00082f, 0.000014f, 0}},
    {31, 21, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.00082f, -0.000014f, 0}},
    {5, 5, {1, 0, 0}, {0, 1, 0.000006f}, {0, 0.000006f, -1}, {0, 0, -0.00082f}},
    {32, 22, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.00082f, 0, 0}},
    {33, 23, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.00082f, 0, 0}},
    {34, 24, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.00082f, 0, 0}},
    {35, 25, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.00015f, -0.000807f, 0}},
    {22, 32, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.00082f, 0, 0}},
    {23, 33, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.00082f, 0, 0}},
    {24, 34, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.00082f, 0, 0}},
    {25, 35, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.00015f, 0.000807f, 0}},
    {42,
     52,
     {0.99998f, -0.00633f, -0.000014f},
     {0.00633f, 0.99998f, -0.000028f},
     {-0.000014f, -0.000028f, -1},
     {-0.001221f, -0.003159f, -0.007336f}},
    {43, 53, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.001853f, -0.005594f, -0.007341f}},
    {2000, 2001, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.000113f, -0.001544f, -0.007341f}},
    {52,
     42,
     {0.99998f, 0.00633f, -0.000014f},
     {-0.00633f, 0.99998f, -0.000028f},
     {-0.000014f, -0.000028f, -1},
     {0.001201f, 0.003167f, -0.007336f}},
    {53, 43, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.001853f, 0.005594f, -0.007341f}},
    {2001, 2000, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {-0.000113f, 0.001544f, -0.007341f}},
}};

namespace {

// An association counts as the held dance only above this blend and while it is not fading out
// (blendDelta not negative).
constexpr float kFullyBlended = 0.99f;
constexpr size_t kHierarchyBytes = sizeof(game::SkinHierarchy);

float Dot(const RwV3d& a, const RwV3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Returns k[0]*r + k[1]*u + k[2]*t. For example, k = {1, 0, 0} gives r unchanged.
RwV3d Combine(const float (&k)[3], const RwV3d& r, const RwV3d& u, const RwV3d& t) {
  return {k[0] * r.x + k[1] * u.x + k[2] * t.x, k[0] * r.y + k[1] * u.y + k[2] * t.y,
          k[0] * r.z + k[1] * u.z + k[2] * t.z};
}

// Computes v - 2(v·n)n, which is a reflection only when n has unit length. Example: v=(1,2,3),
// n=(1,0,0) gives (-1,2,3).
RwV3d Reflect(const RwV3d& v, const RwV3d& n) {
  const float twice = 2.0f * Dot(v, n);
  return {v.x - twice * n.x, v.y - twice * n.y, v.z - twice * n.z};
}

bool ValidIndex(int32_t index, int32_t count) { return index >= 0 && index < count; }

// The club actor drawn now, when it is to be mirrored: the first record of
// this ped that is not removed decides.
const ActorRecord* MirroredActor(const CPed* ped) {
  const std::optional<game::PoolView> pool = game::ReadPedPool();
  if (!pool) return nullptr;
  for (const ActorRecord& r : Club().ClubActors) {
    // A record matches only if its stored ped is this ped and its handle still resolves to the
    // same address, so stale records are passed over.
    if (r.ped != ped || r.removed || pool->Resolve(r.handle) != reinterpret_cast<uintptr_t>(ped)) continue;
    // The first matching record decides: if it fails any condition, null is returned without
    // looking at later records.
    if (!r.videoPose || r.choreoStarted || r.busy || !IsVideoDance(r.danceAnim)) return nullptr;
    return &r;
  }
  return nullptr;
}

}  // namespace

void MirrorPose(const RwMatrix* pose, RwMatrix* bones, int32_t nodeCount, const MirrorIndexes& indexes,
                const RwV3d& origin, const RwV3d& normal) {
  for (size_t row = 0; row < kVideoMirrorRows; ++row) {
    const int32_t to = indexes.destination[row], from = indexes.source[row];
    if (!ValidIndex(to, nodeCount) || !ValidIndex(from, nodeCount)) continue;
    const VideoMirrorRow& m = VideoMirrorTable[row];
    // Reads come from pose, not bones. A swapped pair therefore reads both sides' unmirrored
    // matrices even after the first side has been written.
    const RwMatrix& s = pose[from];
    RwMatrix d = s;
    d.right = Reflect(Combine(m.a, s.right, s.up, s.at), normal);
    d.up = Reflect(Combine(m.b, s.right, s.up, s.at), normal);
    d.at = Reflect(Combine(m.c, s.right, s.up, s.at), normal);
    const RwV3d offset = Combine(m.d, s.right, s.up, s.at);
    // The offset is added in the source's own axes, then the point is taken relative to origin,
    // reflected, and moved back.
    const RwV3d fromOrigin{offset.x + s.pos.x - origin.x, offset.y + s.pos.y - origin.y, offset.z + s.pos.z - origin.z};
    const RwV3d mirrored = Reflect(fromOrigin, normal);
    d.pos = {mirrored.x + origin.x, mirrored.y + origin.y, mirrored.z + origin.z};
    std::memcpy(&bones[to], &d, sizeof(RwMatrix));
  }
}

void VideoDanceRenderHook(CPed* ped) {
  // Only the retail executable has the hooks this depends on; the switch and a null ped also stop
  // here.
  if (!profiles::Verified().IsRetailExecutable || !Club().VideoDance || !ped) return;
  game::RwObjectHeader* clump = ped->entity.rwObject.get();
  if (!clump || clump->type != game::kRwClump || !profiles::Verified().SkinClumpHierarchyGetter) return;
  const ActorRecord* actor = MirroredActor(ped);
  if (!actor) return;

  bool inFull = false;
  // Each visited association overwrites inFull; the walk must report success and the last value
  // must be true.
  const bool walked = WalkCheckedAssociations(clump, [&](const CAnimBlendAssociation& a) {
    inFull = a.groupId == kAnimGroupStrip && a.animId == actor->danceAnim && a.blendAmount > kFullyBlended &&
             a.blendDelta >= 0.0f;
    return inFull;
  });
  if (!walked || !inFull) return;

  game::SkinHierarchy* hierarchy = bounce::GetSkinHierarchy(clump);
  if (!hierarchy || !game::IsReadableMemory(hierarchy, kHierarchyBytes) || !hierarchy->matrices) return;
  const int32_t count = hierarchy->nodeCount;
  // Only world-space matrices are mirrored, and a count above kMaxSkinNodes is refused before any
  // bytes are touched.
  if (count < 1 || count > bounce::kMaxSkinNodes || (hierarchy->flags & game::kSkinLocalSpaceMatrices)) return;
  RwMatrix* bones = hierarchy->matrices.get();
  const size_t bytes = static_cast<size_t>(count) * sizeof(RwMatrix);
  if (!game::IsReadableMemory(bones, bytes)) return;

  bounce::BounceState& b = bounce::Bounce();
  // An array already posed in this render pass is left alone, so a second call cannot mirror it
  // back.
  if (std::find(b.PosedBoneArrays.begin(), b.PosedBoneArrays.end(), bones) != b.PosedBoneArrays.end()) return;
  // An existing saved record is kept as it is, so the bones are saved at most once.
  if (!bounce::FindSavedBlockRecord(bones)) bounce::SaveBlock(bones, bytes);

  // The pose as it stands now, which the ped bounce may already have scaled:
  // that is what is mirrored.
  std::vector<RwMatrix>& pose = b.PoseScratch;
  // PoseScratch is shared bounce state, so its contents are replaced on each call.
  pose.assign(bones, bones + count);
  MirrorIndexes indexes;
  for (size_t row = 0; row < kVideoMirrorRows; ++row) {
    // An id the skeleton lacks gives -1, and MirrorPose skips that row.
    indexes.destination[row] = game::rw::SkinBoneIndex(hierarchy, VideoMirrorTable[row].destination);
    indexes.source[row] = game::rw::SkinBoneIndex(hierarchy, VideoMirrorTable[row].source);
  }
  // The mirror plane passes through the ped's position with the ped's right axis as its normal,
  // which swaps left and right.
  MirrorPose(pose.data(), bones, count, indexes, ped->entity.placement.pos, ped->entity.placement.right);
  b.PosedBoneArrays.push_back(bones);
}

}  // namespace club
