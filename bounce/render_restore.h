#pragma once
// The render-restore lists: every render-time change of a frame matrix or a
// bone block is recorded here before it is made and undone by
// RestoreRenderFrames after the frame, so that no deformation reaches the
// game's own simulation. Also the two globals through which the light hooks
// learn which bounce is being drawn, and the entity bounce that peds and
// cutscene objects share. Game thread only.
#include <cstdint>
#include <vector>

#include "game/entity.h"
#include "game/rw_types.h"

namespace bounce {

// A frame's modelling matrix before its bounce. scenery is set only by the
// scenery PreRender hook, which may undo its own record on a repeated
// PreRender.
struct FrameRestoreRecord {
  game::RwFrame* frame;
  game::RwMatrix saved;
  bool scenery;
};

// An array of 64-byte matrices (bones) and its content before the change.
struct SavedBlockRecord {
  game::RwMatrix* destination;
  std::vector<uint8_t> copy;
};

// The per-frame cache of a vehicle's ground-anchor lift.
struct WheelAnchorRecord {
  const CVehicle* vehicle;
  float lift;
};

// The per-frame cache of a cutscene object's pivot: world axes at the pivot
// point, the lift that keeps its lowest bone on the ground, and whether the
// pivot came from a skeleton of more than 14 bones.
struct CutscenePivotRecord {
  const CCutsceneObject* object;
  game::RwMatrix pivot;
  float groundOffset;
  uint8_t grounded;
};

// A stage prop's frame change: undone by the club's restorer, which
// checks that the prop is still there first.
struct StagePropRestoreRecord {
  CEntity* prop;
  int32_t handle;  // the prop's pool handle when the change was made
  game::RwObjectHeader* rwObject;
  game::RwFrame* frame;
  game::RwMatrix saved;
  game::RwMatrix applied;
};

// A scenery bounce being drawn: the frame it scales in and its scale pair.
struct BounceFrame {
  game::RwMatrix frame;
  float horizontal;
  float vertical;
};

// The lists, empty at load, reserved at start-up, filled in the render pass
// and emptied by RestoreRenderFrames (which keeps their storage). A frame
// stands at most once in FrameRestoreList and a destination at most once in
// SavedBlockList: every pusher searches first.
extern std::vector<FrameRestoreRecord> FrameRestoreList;
extern std::vector<SavedBlockRecord> SavedBlockList;
extern std::vector<WheelAnchorRecord> WheelAnchorCache;
extern std::vector<CutscenePivotRecord> CutscenePivotCache;
extern std::vector<StagePropRestoreRecord> StagePropRestoreList;
// Bone arrays already posed in this frame.
extern std::vector<game::RwMatrix*> PosedBoneArrays;

// The vehicle whose game PreRender or Render runs with bounce, or null.
extern CVehicle* CurrentBouncingVehicle;
// The scenery bounce whose stock PreRender runs, or null.
extern const BounceFrame* CurrentBounceFrame;

// Reserves the lists' capacity once at start-up, so that the render pass
// does not grow them in the common case.
void ReserveRenderRestoreLists();

// Writes every saved block and matrix back, hands the stage prop records to
// the stage prop restorer and empties every list. Anything that removes, resets
// or moves an object that may have been bounced calls it first.
void RestoreRenderFrames();

FrameRestoreRecord* FindFrameRestoreRecord(const game::RwFrame* frame);
SavedBlockRecord* FindSavedBlockRecord(const game::RwMatrix* destination);

// Saves and scales the entity's RW frame in the pivot frame (horizontal on its
// right and forward axes, vertical on its up axis) and lifts it; for a clump
// with a usable skin hierarchy the bone matrices likewise. Does nothing for a
// frame already bounced in this frame.
void BounceEntityFrame(CEntity* entity, const game::RwMatrix* pivot, float lift);


// Undoes a stage prop's frame change; its owner registers it. Without one the
// records are dropped.
using StagePropRestorer = void (*)(const StagePropRestoreRecord& record);
void SetStagePropRestorer(StagePropRestorer restorer);
void RestoreStageProp(const StagePropRestoreRecord& record);

// Forgets the once-only log flag and empties the lists (host tests only).
void ResetRenderRestoreForTest();

}  // namespace bounce
