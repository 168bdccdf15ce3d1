/*
 * Thin wrappers over the game's RenderWare frame and skin calls; each first checks the verified
 * build's address, so an unresolved address turns the call into a no-op or a null answer.
 */
#include "bounce/rw_calls.h"
#include "game/addresses.h"
#include "game/call.h"
#include "game/functions.h"
#include "profiles/verified_build.h"

namespace bounce {

using game::RwFrame;
using game::RwMatrix;

void UpdateFrameObjects(RwFrame* frame) {
  if (profiles::Verified().RwFrameUpdateObjects != 0) game::rw::FrameUpdateObjects(frame);
}

RwMatrix* GetFrameLTM(RwFrame* frame) {
  if (profiles::Verified().RwFrameGetLTM == 0) return nullptr;
  return game::rw::FrameGetLTM(frame);
}

void RefreshFrame(RwFrame* frame) {
  UpdateFrameObjects(frame);
  // Called only so the game brings the world matrix up to date after the frame was marked changed;
  // the returned pointer is dropped.
  GetFrameLTM(frame);
}

game::SkinHierarchy* GetSkinHierarchy(game::RwObjectHeader* clump) {
  if (profiles::Verified().SkinClumpHierarchyGetter == 0 || !clump) return nullptr;
  return game::rw::SkinClumpHierarchy(clump);
}

game::SkinHierarchy* GetUsableSkinHierarchy(game::RwObjectHeader* clump) {
  game::SkinHierarchy* h = GetSkinHierarchy(clump);
  if (!h || !h->matrices || h->nodeCount < 1 || h->nodeCount > kMaxSkinNodes) return nullptr;
  // Local-space bone matrices are refused like a missing hierarchy, because the bounce scales
  // these bones about a world pivot.
  if (h->flags & game::kSkinLocalSpaceMatrices) return nullptr;
  return h;
}

}  // namespace bounce
