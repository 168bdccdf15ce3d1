#pragma once
// The RenderWare and skin functions of the game that the bounce calls, through
// the addresses verification resolved. Before verification (address 0) each
// does nothing and answers null.
#include "game/rw_types.h"

// Marks the frame's matrix changed so its children and atomics follow it.
void UpdateFrameObjects(game::RwFrame* frame);
// The frame's world matrix (brought up to date by the game); null when unknown.
game::RwMatrix* GetFrameLTM(game::RwFrame* frame);
// Both, in that order: what every write of a modelling matrix is followed by.
void RefreshFrame(game::RwFrame* frame);
// The skinned clump's bone hierarchy, or null.
game::SkinHierarchy* GetSkinHierarchy(game::RwObjectHeader* clump);
// The hierarchy when it can be bounced: bone matrices present, 1 to 128 nodes,
// not in local space.
game::SkinHierarchy* GetUsableSkinHierarchy(game::RwObjectHeader* clump);

constexpr int32_t kMaxSkinNodes = 128;
