#include <algorithm>
#include <cstring>

#include "beat/bounce_curve.h"
#include "bounce/frame_math.h"
#include "bounce/render_restore.h"
#include "bounce/rw_calls.h"
#include "bounce/state.h"
#include "core/log.h"
#include "core/stage.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

// Constant-initialised: each global's initialiser only registers its
// destructor, which frees the storage (and the saved copies) at exit.

namespace {

template <class T>
void ReserveAtLeast(T& list, size_t capacity) {
  if (list.capacity() < capacity) list.reserve(capacity);
}

}  // namespace

void ReserveRenderRestoreLists() {
  ReserveAtLeast(Bounce().FrameRestoreList, 256);
  ReserveAtLeast(Bounce().SavedBlockList, 64);
  ReserveAtLeast(Bounce().WheelAnchorCache, 256);
  ReserveAtLeast(Bounce().CutscenePivotCache, 50);
  ReserveAtLeast(Bounce().SpareBlockCopies, 64);
  ReserveAtLeast(Bounce().PoseScratch, static_cast<size_t>(kMaxSkinNodes));
}

void RestoreRenderFrames() {
  core::StageScope stage("restore render frames", -1);

  BounceState& b = Bounce();
  b.MostBlocksSaved = std::max(b.MostBlocksSaved, b.SavedBlockList.size());
  // Indexes rather than iterators throughout: a game call made here must not
  // be able to invalidate the walk.
  for (size_t i = 0; i < b.SavedBlockList.size(); ++i) {
    SavedBlockRecord& block = b.SavedBlockList[i];
    const size_t whole = block.copy.size() / sizeof(RwMatrix) * sizeof(RwMatrix);
    if (block.destination && whole > 0) std::memcpy(block.destination, block.copy.data(), whole);
    // The copy's storage serves a later frame's block; one beyond what the
    // busiest frame needed is freed.
    if (b.SpareBlockCopies.size() < b.MostBlocksSaved) b.SpareBlockCopies.push_back(std::move(block.copy));
  }
  b.SavedBlockList.clear();

  Bounce().PosedBoneArrays.clear();

  for (size_t i = 0; i < Bounce().FrameRestoreList.size(); ++i) {
    const FrameRestoreRecord record = Bounce().FrameRestoreList[i];
    if (!record.frame) continue;
    std::memcpy(&record.frame->modelling, &record.saved, sizeof(RwMatrix));
    RefreshFrame(record.frame);
    if (std::memcmp(&record.frame->modelling, &record.saved, sizeof(RwMatrix)) != 0)
      core::LogOnce(Bounce().rootChangeLogged, "ERROR: root matrix changed during restoration");
  }
  Bounce().FrameRestoreList.clear();

  for (size_t i = 0; i < Bounce().StagePropRestoreList.size(); ++i) RestoreStageProp(Bounce().StagePropRestoreList[i]);
  Bounce().StagePropRestoreList.clear();

  Bounce().WheelAnchorCache.clear();
  Bounce().CutscenePivotCache.clear();
}

FrameRestoreRecord* FindFrameRestoreRecord(const RwFrame* frame) { return Bounce().FrameRestoreList.Find(frame); }

SavedBlockRecord* FindSavedBlockRecord(const RwMatrix* destination) {
  for (SavedBlockRecord& r : Bounce().SavedBlockList)
    if (r.destination == destination) return &r;
  return nullptr;
}

const uint8_t* SaveBlock(RwMatrix* destination, size_t bytes) {
  std::vector<uint8_t> storage;
  if (!Bounce().SpareBlockCopies.empty()) {
    storage = std::move(Bounce().SpareBlockCopies.back());
    Bounce().SpareBlockCopies.pop_back();
  }
  const auto* live = reinterpret_cast<const uint8_t*>(destination);
  storage.assign(live, live + bytes);
  Bounce().SavedBlockList.push_back({destination, std::move(storage)});
  return Bounce().SavedBlockList.back().copy.data();
}

namespace {

// The frame of an entity that no bounce has changed in this frame; null
// otherwise.
RwFrame* UnbouncedFrame(CEntity* entity) {
  if (!entity) return nullptr;
  game::RwObjectHeader* object = entity->rwObject.get();
  if (!object || (object->type != game::kRwAtomic && object->type != game::kRwClump)) return nullptr;
  RwFrame* frame = object->parent.get();
  return frame && !FindFrameRestoreRecord(frame) ? frame : nullptr;
}

// The frame saved, scaled, lifted and written; with axes about the pivot,
// without them (no pivot) only its type bits cleared.
void SaveAndScaleFrame(RwFrame* frame, const RwMatrix* pivot, const FrameAxes* axes, beat::BounceScales s, float lift) {
  Bounce().FrameRestoreList.push_back({frame, frame->modelling, false});
  const RwMatrix& saved = Bounce().FrameRestoreList.back().saved;
  RwMatrix scaled;
  if (pivot)
    ScaleMatrixInFrameAxes(saved, *axes, pivot->pos, s.horizontal, s.vertical, scaled);
  else
    scaled = ScaleMatrixInFrame(saved, nullptr, s.horizontal, s.vertical);
  scaled.pos.z += lift;
  frame->modelling = scaled;
  RefreshFrame(frame);
}

// The bone block saved and every bone scaled and lifted likewise.
void SaveAndScaleBones(game::SkinHierarchy* hierarchy, const RwMatrix* pivot, const FrameAxes* axes,
                       beat::BounceScales s, float lift) {
  RwMatrix* bones = hierarchy->matrices.get();
  const size_t count = static_cast<size_t>(hierarchy->nodeCount);
  const uint8_t* copy = SaveBlock(bones, count * sizeof(RwMatrix));
  for (size_t i = 0; i < count; ++i) {
    RwMatrix bone;
    std::memcpy(&bone, copy + i * sizeof(RwMatrix), sizeof(RwMatrix));
    // Straight into the bone array: a scaled copy read back in wider pieces
    // than it was written would wait on every store.
    if (pivot)
      ScaleMatrixInFrameAxes(bone, *axes, pivot->pos, s.horizontal, s.vertical, bones[i]);
    else
      bones[i] = ScaleMatrixInFrame(bone, nullptr, s.horizontal, s.vertical);
    bones[i].pos.z += lift;
  }
}

}  // namespace

void BounceEntityFrame(CEntity* entity, const RwMatrix* pivot, float lift) {
  RwFrame* frame = UnbouncedFrame(entity);
  if (!frame) return;
  const beat::BounceScales s = beat::CurrentBounceAmount();
  const FrameAxes axes = pivot ? PrepareFrameAxes(*pivot) : FrameAxes{};
  SaveAndScaleFrame(frame, pivot, &axes, s, lift);

  game::RwObjectHeader* object = entity->rwObject.get();
  if (object->type != game::kRwClump) return;
  game::SkinHierarchy* hierarchy = GetUsableSkinHierarchy(object);
  if (!hierarchy || FindSavedBlockRecord(hierarchy->matrices.get())) return;
  SaveAndScaleBones(hierarchy, pivot, &axes, s, lift);
}

void BounceEntityFrame(CEntity* entity, const RwMatrix& pivot, float lift, const EntityBounceFacts& facts) {
  RwFrame* frame = UnbouncedFrame(entity);
  if (!frame) return;
  SaveAndScaleFrame(frame, &pivot, &facts.axes, facts.scales, lift);
  if (facts.hierarchy && !facts.bonesSaved) SaveAndScaleBones(facts.hierarchy, &pivot, &facts.axes, facts.scales, lift);
}

void SetStagePropRestorer(StagePropRestorer restorer) { Bounce().stagePropRestorer = restorer; }

void RestoreStageProp(const StagePropRestoreRecord& record) {
  if (Bounce().stagePropRestorer) Bounce().stagePropRestorer(record);
}

}  // namespace bounce
