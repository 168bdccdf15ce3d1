#include "bounce/render_restore.h"

#include <cstring>

#include "beat/bounce_curve.h"
#include "bounce/frame_math.h"
#include "bounce/rw_calls.h"
#include "core/log.h"
#include "core/stage.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;
using game::RwV3d;

// Constant-initialised: each global's initialiser only registers its
// destructor, which frees the storage (and the saved copies) at exit.
constinit std::vector<FrameRestoreRecord> FrameRestoreList;
constinit std::vector<SavedBlockRecord> SavedBlockList;
constinit std::vector<WheelAnchorRecord> WheelAnchorCache;
constinit std::vector<CutscenePivotRecord> CutscenePivotCache;
constinit std::vector<StagePropRestoreRecord> StagePropRestoreList;
constinit std::vector<game::RwMatrix*> PosedBoneArrays;

CVehicle* CurrentBouncingVehicle = nullptr;
const BounceFrame* CurrentBounceFrame = nullptr;

namespace {

bool g_rootChangeLogged = false;

template <class T>
void ReserveAtLeast(std::vector<T>& list, size_t capacity) {
  if (list.capacity() < capacity) list.reserve(capacity);
}

}  // namespace

void ReserveRenderRestoreLists() {
  ReserveAtLeast(FrameRestoreList, 256);
  ReserveAtLeast(SavedBlockList, 64);
  ReserveAtLeast(WheelAnchorCache, 256);
  ReserveAtLeast(CutscenePivotCache, 50);
}

void RestoreRenderFrames() {
  core::StageScope stage("restore render frames", -1);

  // Indexes rather than iterators throughout: a game call made here must not
  // be able to invalidate the walk.
  for (size_t i = 0; i < SavedBlockList.size(); ++i) {
    const SavedBlockRecord& block = SavedBlockList[i];
    const size_t whole = block.copy.size() / sizeof(RwMatrix) * sizeof(RwMatrix);
    if (block.destination && whole > 0) std::memcpy(block.destination, block.copy.data(), whole);
  }
  SavedBlockList.clear();

  PosedBoneArrays.clear();

  for (size_t i = 0; i < FrameRestoreList.size(); ++i) {
    const FrameRestoreRecord record = FrameRestoreList[i];
    if (!record.frame) continue;
    std::memcpy(&record.frame->modelling, &record.saved, sizeof(RwMatrix));
    RefreshFrame(record.frame);
    if (std::memcmp(&record.frame->modelling, &record.saved, sizeof(RwMatrix)) != 0 && !g_rootChangeLogged) {
      g_rootChangeLogged = true;
      core::WriteLogLine("ERROR: root matrix changed during restoration");
    }
  }
  FrameRestoreList.clear();

  for (size_t i = 0; i < StagePropRestoreList.size(); ++i) RestoreStageProp(StagePropRestoreList[i]);
  StagePropRestoreList.clear();

  WheelAnchorCache.clear();
  CutscenePivotCache.clear();
}

FrameRestoreRecord* FindFrameRestoreRecord(const RwFrame* frame) {
  for (FrameRestoreRecord& r : FrameRestoreList)
    if (r.frame == frame) return &r;
  return nullptr;
}

SavedBlockRecord* FindSavedBlockRecord(const RwMatrix* destination) {
  for (SavedBlockRecord& r : SavedBlockList)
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
  FrameRestoreList.push_back({frame, frame->modelling, false});
  RwMatrix scaled = ScaleMatrixInFrame(FrameRestoreList.back().saved, pivot, s.horizontal, s.vertical);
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
  SavedBlockList.push_back(std::move(record));
  const uint8_t* copy = SavedBlockList.back().copy.data();
  for (size_t i = 0; i < count; ++i) {
    RwMatrix bone;
    std::memcpy(&bone, copy + i * sizeof(RwMatrix), sizeof(RwMatrix));
    bone = ScaleMatrixInFrame(bone, pivot, s.horizontal, s.vertical);
    bone.pos.z += lift;
    std::memcpy(&bones[i], &bone, sizeof(RwMatrix));
  }
}

namespace {
constinit StagePropRestorer g_stagePropRestorer = nullptr;
}  // namespace

void SetStagePropRestorer(StagePropRestorer restorer) { g_stagePropRestorer = restorer; }

void RestoreStageProp(const StagePropRestoreRecord& record) {
  if (g_stagePropRestorer) g_stagePropRestorer(record);
}

void ResetRenderRestoreForTest() {
  g_rootChangeLogged = false;
  FrameRestoreList.clear();
  SavedBlockList.clear();
  WheelAnchorCache.clear();
  CutscenePivotCache.clear();
  StagePropRestoreList.clear();
  PosedBoneArrays.clear();
  CurrentBouncingVehicle = nullptr;
  CurrentBounceFrame = nullptr;
}

}  // namespace bounce
