#pragma once
// The render-restore lists: every render-time change of a frame matrix or a
// bone block is recorded here before it is made and undone by
// RestoreRenderFrames after the frame, so that no deformation reaches the
// game's own simulation. Also the two globals through which the light hooks
// learn which bounce is being drawn, and the entity bounce that peds and
// cutscene objects share. Game thread only.
#include <cstdint>
#include <vector>

#include "beat/bounce_curve.h"
#include "bounce/frame_math.h"
#include "bounce/records.h"
#include "game/entity.h"
#include "game/rw_types.h"

namespace bounce {

// Reserves the lists' capacity once at start-up, so that the render pass
// does not grow them in the common case.
void ReserveRenderRestoreLists();

// Writes every saved block and matrix back, hands the stage prop records to
// the stage prop restorer and empties every list. Anything that removes, resets
// or moves an object that may have been bounced calls it first.
void RestoreRenderFrames();

FrameRestoreRecord* FindFrameRestoreRecord(const game::RwFrame* frame);
SavedBlockRecord* FindSavedBlockRecord(const game::RwMatrix* destination);

// Saves `bytes` bytes at destination, which the saved-block list must not
// hold yet, for the next RestoreRenderFrames to write back, and returns the
// saved copy. Its storage is one an earlier restore handed back when there
// is one: a steady render pass allocates nothing for it.
const uint8_t* SaveBlock(game::RwMatrix* destination, size_t bytes);

// Saves and scales the entity's RW frame in the pivot frame (horizontal on its
// right and forward axes, vertical on its up axis) and lifts it; for a clump
// with a usable skin hierarchy the bone matrices likewise. Does nothing for a
// frame already bounced in this frame.
void BounceEntityFrame(CEntity* entity, const game::RwMatrix* pivot, float lift);

// What the caller already found for an entity it bounces about a pivot in
// this frame (a ped about its own origin, for its bone anchor): the amount,
// the pivot's prepared axes, the entity's usable skin hierarchy (null: none,
// or no clump) and whether that hierarchy's bones already stand in the
// saved-block list. The bounce then asks neither the game nor the lists
// again.
struct EntityBounceFacts {
  beat::BounceScales scales;
  FrameAxes axes;
  game::SkinHierarchy* hierarchy = nullptr;
  bool bonesSaved = false;
};
void BounceEntityFrame(CEntity* entity, const game::RwMatrix& pivot, float lift, const EntityBounceFacts& facts);

// Undoes a stage prop's frame change; its owner registers it. Without one the
// records are dropped.
void SetStagePropRestorer(StagePropRestorer restorer);
void RestoreStageProp(const StagePropRestoreRecord& record);

}  // namespace bounce
