#include "bounce/rw_calls.h"

#include "game/call.h"
#include "profiles/hook_tables.h"

using game::RwFrame;
using game::RwMatrix;

void UpdateFrameObjects(RwFrame* frame) {
  if (RwFrameUpdateObjects != 0) game::CallGame<RwFrame*(RwFrame*)>(RwFrameUpdateObjects, frame);
}

RwMatrix* GetFrameLTM(RwFrame* frame) {
  if (RwFrameGetLTM == 0) return nullptr;
  return game::CallGame<RwMatrix*(RwFrame*)>(RwFrameGetLTM, frame);
}

void RefreshFrame(RwFrame* frame) {
  UpdateFrameObjects(frame);
  GetFrameLTM(frame);
}

game::SkinHierarchy* GetSkinHierarchy(game::RwObjectHeader* clump) {
  if (SkinClumpHierarchyGetter == 0 || !clump) return nullptr;
  return game::CallGame<game::SkinHierarchy*(game::RwObjectHeader*)>(SkinClumpHierarchyGetter, clump);
}

game::SkinHierarchy* GetUsableSkinHierarchy(game::RwObjectHeader* clump) {
  game::SkinHierarchy* h = GetSkinHierarchy(clump);
  if (!h || !h->matrices || h->nodeCount < 1 || h->nodeCount > kMaxSkinNodes) return nullptr;
  if (h->flags & game::kSkinLocalSpaceMatrices) return nullptr;
  return h;
}
