/*
 * Bounces peds and cutscene objects as they render. A ped inside a bouncing vehicle is scaled
 * about the vehicle's placement using the vehicle's ground anchor. Any other ped bounces only when
 * all people bounce or when it is tied to a bouncing vehicle at a door; it is scaled about its own
 * placement and lifted so its lowest bone keeps its height. A cutscene object's pivot and lift are
 * computed once and cached in the shared state, and an ungrounded prop borrows a grounded holder's
 * pivot. The vtable hooks restore the frames changed this pass before the game destroys an object
 * or its RW object.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "beat/bounce_curve.h"
#include "beat/bounce_settings.h"
#include "beat/dj_state.h"
#include "beat/state.h"
#include "bounce/frame_math.h"
#include "bounce/height_fold.h"
#include "bounce/ped_render_hooks.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "bounce/vehicle_render_hooks.h"
#include "core/log.h"
#include "core/stage.h"
#include "game/binding.h"
#include "game/call.h"
#include "profiles/verified_build.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

namespace {

// Recursion cap for MeasureAtomicWorldBounds; frames deeper than this are not measured.
constexpr int32_t kMaxBoundsDepth = 32;
// FrameHolds checks the attach frame plus at most this many ancestors, which is 33 frames in all.
constexpr int32_t kMaxHolderAncestors = 32;
// A skeleton of more than this many bones is an actor: it is grounded on its
// lowest bone.
constexpr int32_t kActorMinBones = 15;

int32_t ModelOf(const CEntity* entity) { return entity ? entity->modelIndex : -1; }

// Only atomics and clumps are used for their parent frame; any other object type makes the
// cutscene paths do nothing.
bool UsableRwObject(const game::RwObjectHeader* object) {
  return object && (object->type == game::kRwAtomic || object->type == game::kRwClump);
}

// The bone matrices as they were before this frame's bounce: the saved copy
// when the array was already deformed, else the array itself.
struct BoneSource {
  const uint8_t* bytes;
  size_t count;
  // Copies the pos member of matrix i out of the raw bytes with memcpy, so the copy's storage
  // needs no RwMatrix alignment.
  RwV3d Position(size_t i) const {
    RwV3d p;
    std::memcpy(&p, bytes + i * sizeof(RwMatrix) + offsetof(RwMatrix, pos), sizeof(RwV3d));
    return p;
  }
};

// When the live array has a saved block, the count is clamped to the whole matrices in the copy.
// For example, a 20-node hierarchy whose copy holds 10 matrices' bytes yields 10 bones. The saved
// flag tells the caller which source was used.
BoneSource UndeformedBones(const game::SkinHierarchy& hierarchy, bool* saved = nullptr) {
  const RwMatrix* live = hierarchy.matrices.get();
  const size_t count = static_cast<size_t>(hierarchy.nodeCount);
  const SavedBlockRecord* record = FindSavedBlockRecord(live);
  if (saved) *saved = record != nullptr;
  if (record) return {record->copy.data(), std::min(count, record->copy.size() / sizeof(RwMatrix))};
  return {reinterpret_cast<const uint8_t*>(live), count};
}

// The lift that keeps the lowest bone at its height when the bones are scaled
// about the frame: lowest unscaled height minus lowest scaled height, over the
// bones whose heights are both finite; 0 when none is.
float LowestBoneLift(const BoneSource& bones, const RwMatrix& frame, const FrameAxes& axes, beat::BounceScales s) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  float lowestUnscaled = inf, lowestScaled = inf;
  // The heights a block at a time, then folded together.
  constexpr size_t kBlock = 32;
  float unscaled[kBlock], scaled[kBlock];
  RwV3d offsets[kBlock];
  // Bones are taken in blocks of 32, so a 70-bone skeleton runs as blocks of 32, 32 and 6.
  for (size_t start = 0; start < bones.count; start += kBlock) {
    const size_t n = std::min(kBlock, bones.count - start);
    for (size_t i = 0; i < n; ++i) {
      const RwV3d bone = bones.Position(start + i);
      unscaled[i] = bone.z;
      offsets[i] = Sub(bone, frame.pos);
    }
    // Scales the offsets from the frame origin; adding the frame's height back on the next line
    // turns them into absolute heights comparable with the unscaled ones.
    ScaleVectorsInFrameAxesZ(axes, offsets, n, s.horizontal, s.vertical, scaled);
    for (size_t i = 0; i < n; ++i) scaled[i] = frame.pos.z + scaled[i];
    FoldHeightPairs(unscaled, scaled, n, lowestUnscaled, lowestScaled);
  }
  // Both minima start at infinity and skip non-finite pairs, so a skeleton with no finite pair
  // stays infinite here and gets no lift.
  if (!std::isfinite(lowestUnscaled) || !std::isfinite(lowestScaled)) return 0.0f;
  // For example, a lowest unscaled height of 0.2 and a lowest scaled height of -0.3 give a lift of
  // 0.5, which puts the lowest bone back at 0.2.
  return lowestUnscaled - lowestScaled;
}

// World bounds of the rendered atomics' vertices of a frame and its children.
void MeasureAtomicWorldBounds(RwFrame* frame, BoundsBox& box, int32_t depth) {
  if (!frame || depth >= kMaxBoundsDepth) return;
  // A frame without an LTM adds no vertices of its own, but its children are still walked.
  if (const RwMatrix* ltmPtr = GetFrameLTM(frame)) {
    const RwMatrix ltm = *ltmPtr;
    ForEachRenderedAtomicVertex(frame, ltm, [&](const RwV3d& world) { ExtendBounds(box, world); });
  }
  for (RwFrame* child = frame->child.get(); child; child = child->next.get())
    MeasureAtomicWorldBounds(child, box, depth + 1);
}

// The attach frame is the holder's frame or lies below it.
bool FrameHolds(const RwFrame* holderFrame, const RwFrame* attachFrame) {
  const RwFrame* f = attachFrame;
  // Walks upward from the attach frame through parent links and compares each frame with the
  // holder's frame.
  for (int32_t i = 0; f && i <= kMaxHolderAncestors; ++i, f = f->object.parent.get())
    if (f == holderFrame) return true;
  return false;
}

// The cutscene object that holds this prop, or null.
CCutsceneObject* FindCutsceneHolder(const CCutsceneObject* object) {
  // The game's count is checked against 1..kMaxCutsceneObjects before the array of 32-bit pointers
  // is read in 4-byte steps.
  const int32_t count = game::ReadGame<int32_t>(game::Resolve(game::Sym::CutsceneObjectCount));
  if (count < 1 || count > kMaxCutsceneObjects) return nullptr;
  const uintptr_t array = game::Resolve(game::Sym::CutsceneObjectArray);
  const CCutsceneObject* attachment = object->attachment.get();
  for (int32_t i = 0; i < count; ++i) {
    auto* entry = game::ReadGame<game::Ptr32<CCutsceneObject>>(array + 4u * static_cast<uint32_t>(i)).get();
    if (!entry || entry == object) continue;
    if (entry == attachment) return entry;
    // A prop whose attachment named another entry cannot be held by this one. Without an
    // attachment, the first entry whose RW object's parent frame contains the prop's attach frame
    // is the holder.
    if (attachment || !entry->entity.rwObject) continue;
    if (FrameHolds(entry->entity.rwObject->parent.get(), object->attachFrame.get())) return entry;
  }
  return nullptr;
}

}  // namespace

bool IsDoorState(int32_t pedState) { return pedState == 0x38 || pedState == 0x3A || pedState == 0x3C; }

bool IsDoorAnimation(int16_t id) {
  return id == 72 || (id >= 76 && id <= 89) || (id >= 92 && id <= 101) || (id >= 119 && id <= 124) ||
         (id >= 127 && id <= 129);
}

// Outside a vehicle, a ped is tied to one only in a door state while playing a door animation; its
// vehicle pointer is used if set, otherwise otherVehicle.
CVehicle* PedBounceVehicle(const CPed* ped) {
  if (!ped) return nullptr;
  if (ped->inVehicle) return ped->vehicle.get();
  if (!IsDoorState(ped->pedState)) return nullptr;
  const CAnimBlendAssociation* animation = ped->animation.get();
  if (!animation || !IsDoorAnimation(animation->animId)) return nullptr;
  return ped->vehicle ? ped->vehicle.get() : ped->otherVehicle.get();
}

namespace {

// A ped's bounce about its own origin: the amount, the axes and the skeleton
// found once for its bone anchor and for the bounce.
EntityBounceFacts OwnBounceFacts(CPed* ped) {
  // The hierarchy is looked up only for a clump, so a ped with an atomic keeps it null and gets a
  // lift of 0.
  EntityBounceFacts facts{beat::CurrentBounceAmount(), PrepareFrameAxes(ped->entity.placement)};
  game::RwObjectHeader* object = ped->entity.rwObject.get();
  if (object && object->type == game::kRwClump) facts.hierarchy = GetUsableSkinHierarchy(object);
  return facts;
}

float OwnBoneAnchor(const CPed* ped, EntityBounceFacts& facts) {
  // bonesSaved records whether the saved pre-bounce copy supplied the bones.
  if (!facts.hierarchy) return 0.0f;
  return LowestBoneLift(UndeformedBones(*facts.hierarchy, &facts.bonesSaved), ped->entity.placement, facts.axes,
                        facts.scales);
}

}  // namespace

// Builds fresh facts with the current bounce amount, so this lift equals the one OnPedRender would
// use for the same ped at the same moment.
float PedBoneAnchor(CPed* ped) {
  EntityBounceFacts facts = OwnBounceFacts(ped);
  return OwnBoneAnchor(ped, facts);
}

void OnPedRender(CPed* ped) {
  core::StageScope stage("ped render", ped ? ModelOf(&ped->entity) : -1);
  // A non-positive or NaN amplitude fails the > test, so nothing bounces then, nor while animation
  // is held.
  if (!ped || !(beat::Beat().PluginBounceSettings.Amplitude > 0.0) || beat::IsAnimationHeld()) return;

  const bool inVehicle = ped->inVehicle != 0;
  CVehicle* vehicle = PedBounceVehicle(ped);
  const bool vehicleBounces = IsBouncingVehicle(vehicle);

  if (inVehicle && vehicleBounces) {
    // Exactly like the body: about the vehicle's origin, with its lift.
    BounceEntityFrame(&ped->entity, &vehicle->entity.placement, GetVehicleGroundAnchor(vehicle));
  } else {
    // Outside that case, a ped bounces only if all people bounce or its door vehicle bounces. This
    // also covers a seated ped in a vehicle that does not bounce when AllPeople is on.
    if (!beat::Beat().PluginBounceSettings.AllPeople && !vehicleBounces) return;
    EntityBounceFacts facts = OwnBounceFacts(ped);
    const float lift = OwnBoneAnchor(ped, facts);
    BounceEntityFrame(&ped->entity, ped->entity.placement, lift, facts);
  }

  core::LogOnce(Bounce().peds.firstPersonLogged,
                "first person rendered; skeleton and held weapon hand matrix deformed");
  // A ped outside the vehicle that still bounces with it can only be in a door state with a door
  // animation, as PedBounceVehicle decides.
  if (!inVehicle && vehicleBounces)
    core::LogOnce(Bounce().peds.doorLogged, "door contact/entry actor rendered before in-vehicle flag");
}

CutscenePivot ComputeCutscenePivot(CCutsceneObject* object) {
  // Linear search of the cache. A hit returns the stored pivot, lift and grounding without
  // touching the frame, so they stay as first computed while the entry is cached.
  for (const CutscenePivotRecord& r : Bounce().CutscenePivotCache)
    if (r.object == object) return {r.pivot, r.groundOffset, r.grounded != 0};

  game::RwObjectHeader* rw = object ? object->entity.rwObject.get() : nullptr;
  RwFrame* frame = UsableRwObject(rw) ? rw->parent.get() : nullptr;
  // With no usable object or frame, the zero matrix is returned without being cached, so the next
  // call tries again.
  if (!frame) return {RwMatrix{}, 0.0f, false};

  const RwMatrix* ltmPtr = GetFrameLTM(frame);
  const RwMatrix ltm = ltmPtr ? *ltmPtr : RwMatrix{};
  const game::SkinHierarchy* hierarchy = rw->type == game::kRwClump ? GetUsableSkinHierarchy(rw) : nullptr;

  RwV3d point;
  BoneSource bones{nullptr, 0};
  // A skinned clump pivots on its first undeformed bone, or on the LTM origin when the skeleton is
  // empty. Other objects pivot on the centre of their atomics' world bounds, falling back to the
  // LTM origin when the box's z extent is not finite.
  if (hierarchy) {
    bones = UndeformedBones(*hierarchy);
    point = bones.count > 0 ? bones.Position(0) : ltm.pos;
  } else {
    point = ltm.pos;
    BoundsBox box;
    MeasureAtomicWorldBounds(frame, box, 0);
    if (std::isfinite(box.minZ) && std::isfinite(box.maxZ))
      point = {(box.minX + box.maxX) / 2.0f, (box.minY + box.maxY) / 2.0f, (box.minZ + box.maxZ) / 2.0f};
  }

  CutscenePivot pivot{MakeTranslationMatrix(ltm, point), 0.0f, false};
  // The rows' fourth words come from the LTM; nothing reads them.
  pivot.matrix.flags = ltm.flags;
  // Only a skeleton of at least kActorMinBones bones is grounded. Its lift is measured about the
  // pivot using the bounce amount of this moment and is then cached with it.
  if (hierarchy && hierarchy->nodeCount >= kActorMinBones) {
    pivot.groundOffset =
        LowestBoneLift(bones, pivot.matrix, PrepareFrameAxes(pivot.matrix), beat::CurrentBounceAmount());
    pivot.grounded = true;
  }
  // Ungrounded results are cached too, so later calls skip the bounds walk.
  Bounce().CutscenePivotCache.push_back(
      {object, pivot.matrix, pivot.groundOffset, static_cast<uint8_t>(pivot.grounded)});
  return pivot;
}

void BounceCutsceneObject(CCutsceneObject* object) {
  if (!object) return;
  game::RwObjectHeader* rw = object->entity.rwObject.get();
  if (!UsableRwObject(rw)) return;
  RwFrame* frame = rw->parent.get();
  // A frame already in the restore log was changed this pass and is left as it is.
  if (!frame || FindFrameRestoreRecord(frame)) return;

  CutscenePivot pivot = ComputeCutscenePivot(object);
  bool held = false;
  // An ungrounded prop with an attach frame takes its holder's pivot and lift only when the holder
  // is grounded; otherwise it keeps its own pivot.
  if (!pivot.grounded && object->attachFrame) {
    if (CCutsceneObject* holder = FindCutsceneHolder(object)) {
      CutscenePivot holderPivot = ComputeCutscenePivot(holder);
      if (holderPivot.grounded) {
        pivot = holderPivot;
        held = true;
      }
    }
  }
  // Without Enabled only actors and the props they hold bounce.
  if (!beat::Beat().PluginBounceSettings.Enabled && !pivot.grounded) return;

  BounceEntityFrame(&object->entity, &pivot.matrix, pivot.groundOffset);

  // Each model is logged once; the shared list grows by one entry per new model and is searched
  // linearly.
  const int32_t model = object->entity.modelIndex;
  std::vector<int32_t>& logged = Bounce().peds.loggedPivotModels;
  if (std::find(logged.begin(), logged.end(), model) == logged.end()) {
    logged.push_back(model);
    core::LogLine("cutscene own animated pivot model=%d grounded=%d held=%d", static_cast<int>(model),
                  pivot.grounded ? 1 : 0, held ? 1 : 0);
  }
}

void* QL_THISCALL CutsceneDestructorHook(CCutsceneObject* object, uint32_t flags) {
  // Frames changed this pass are restored before the game's destructor runs; then flags are
  // forwarded and its result returned.
  RestoreRenderFrames();
  return game::CallGameThis<void*(CCutsceneObject*, uint32_t)>(Bounce().OriginalCutsceneSlots[kCutsceneDestructor],
                                                               object, flags);
}

void QL_THISCALL CutsceneDeleteRwObjectHook(CCutsceneObject* object) {
  // Frames are restored before the game deletes the RW object that owns them.
  RestoreRenderFrames();
  game::CallGameThis<void(CCutsceneObject*)>(Bounce().OriginalCutsceneSlots[kCutsceneDeleteRwObject], object);
}

void QL_THISCALL CutsceneRenderHook(CCutsceneObject* object) {
  core::StageScope stage("cutscene render", object ? ModelOf(&object->entity) : -1);
  const beat::BounceSettings& s = beat::Beat().PluginBounceSettings;
  // The bounce needs Enabled or AllPeople, a positive amplitude and no held animation. The
  // original Render runs in every case, after any bounce, so it draws the changed frames.
  if ((s.Enabled || s.AllPeople) && s.Amplitude > 0.0 && !beat::IsAnimationHeld()) {
    BounceCutsceneObject(object);
    core::LogOnce(Bounce().peds.cutsceneLogged, "cutscene actors and attached props rendered with bounce");
  }
  game::CallGameThis<void(CCutsceneObject*)>(Bounce().OriginalCutsceneSlots[kCutsceneRender], object);
}

void InstallCutsceneHooks(game::PatchPlan& plan) {
  constexpr uint32_t kSlots[3] = {2, 6, 13};
  const game::GameAddr hooks[3] = {game::CodeAddress(&CutsceneDestructorHook),
                                   game::CodeAddress(&CutsceneDeleteRwObjectHook),
                                   game::CodeAddress(&CutsceneRenderHook)};
  const uintptr_t vtable = game::ResolveGameAddress(profiles::Verified().CutsceneObjectVtable);
  // Assuming 4-byte slots, the 48 bytes protected from slot 2 cover 12 slots, slots 2 through 13,
  // so all three slot writes fall inside.
  plan.Protect(game::VtableSlotAddress(vtable, kSlots[0]), 48);
  // Each hook's original slot is saved at OriginalCutsceneSlots[i], where the hooks read it by
  // their kCutscene index.
  for (size_t i = 0; i < 3; ++i) plan.AddVtableSlot(vtable, kSlots[i], hooks[i], &Bounce().OriginalCutsceneSlots[i]);
}

}  // namespace bounce
