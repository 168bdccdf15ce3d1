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
void ReserveAtLeast(std::vector<T>& list, size_t capacity) {
  if (list.capacity() < capacity) list.reserve(capacity);
}

}  // namespace

void ReserveRenderRestoreLists() {
  ReserveAtLeast(Bounce().FrameRestoreList, 256);
  ReserveAtLeast(Bounce().SavedBlockList, 64);
  ReserveAtLeast(Bounce().WheelAnchorCache, 256);
  ReserveAtLeast(Bounce().CutscenePivotCache, 50);
}

void RestoreRenderFrames() {
  core::StageScope stage("restore render frames", -1);

  // Indexes rather than iterators throughout: a game call made here must not
  // be able to invalidate the walk.
  for (size_t i = 0; i < Bounce().SavedBlockList.size(); ++i) {
    const SavedBlockRecord& block = Bounce().SavedBlockList[i];
    const size_t whole = block.copy.size() / sizeof(RwMatrix) * sizeof(RwMatrix);
    if (block.destination && whole > 0) std::memcpy(block.destination, block.copy.data(), whole);
  }
  Bounce().SavedBlockList.clear();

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

FrameRestoreRecord* FindFrameRestoreRecord(const RwFrame* frame) {
  for (FrameRestoreRecord& r : Bounce().FrameRestoreList)
    if (r.frame == frame) return &r;
  return nullptr;
}

SavedBlockRecord* FindSavedBlockRecord(const RwMatrix* destination) {
  for (SavedBlockRecord& r : Bounce().SavedBlockList)
    if (r.destination == destination) return &r;
  return nullptr;
}

void BounceEntityFrame(CEntity* entity, const RwMatrix* pivot, float lift) {
  if (!entity) return;
  game::RwObjectHeader* object = entity->rwObject.get();
  if (!object || (object->type != game::kRwAtomic && object->type != game::kRwClump)) return;
  RwFrame* frame = object->parent.get();
  if (!frame || FindFrameRestoreRecord(frame)) return;

  const beat::BounceScales s = beat::CurrentBounceAmount();
  Bounce().FrameRestoreList.push_back({frame, frame->modelling, false});
  RwMatrix scaled = ScaleMatrixInFrame(Bounce().FrameRestoreList.back().saved, pivot, s.horizontal, s.vertical);
  scaled.pos.z += lift;
  frame->modelling = scaled;
  RefreshFrame(frame);

  if (object->type != game::kRwClump) return;
  game::SkinHierarchy* hierarchy = GetUsableSkinHierarchy(object);
  if (!hierarchy) return;
  RwMatrix* bones = hierarchy->matrices.get();
  if (FindSavedBlockRecord(bones)) return;
  const size_t count = static_cast<size_t>(hierarchy->nodeCount);
  SavedBlockRecord record{bones, std::vector<uint8_t>(count * sizeof(RwMatrix))};
  std::memcpy(record.copy.data(), bones, record.copy.size());
  Bounce().SavedBlockList.push_back(std::move(record));
  const uint8_t* copy = Bounce().SavedBlockList.back().copy.data();
  for (size_t i = 0; i < count; ++i) {
    RwMatrix bone;
    std::memcpy(&bone, copy + i * sizeof(RwMatrix), sizeof(RwMatrix));
    bone = ScaleMatrixInFrame(bone, pivot, s.horizontal, s.vertical);
    bone.pos.z += lift;
    std::memcpy(&bones[i], &bone, sizeof(RwMatrix));
  }
}

void SetStagePropRestorer(StagePropRestorer restorer) { Bounce().stagePropRestorer = restorer; }

void RestoreStageProp(const StagePropRestoreRecord& record) {
  if (Bounce().stagePropRestorer) Bounce().stagePropRestorer(record);
}

}  // namespace bounce
