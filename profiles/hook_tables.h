#pragma once
// The game vtables and call sites that the start-up patches, with the Steam
// build's values built in; verification writes the 1.0 EN values over them
// when the running game is 1.0 EN. Also the RenderWare and skin functions
// that verification resolves for the render and club code.
#include <array>
#include <cstdint>
#include <vector>

#include "game/game_addr.h"
#include "profiles/executable_profiles.h"
#include "profiles/profile_types.h"

namespace profiles {

// One transport vehicle class: the game's vehicle class number, its vtable
// and the PreRender (slot 12) and Render (slot 13) entries the vtable must
// hold before patching.
struct TransportHookRow {
  uint32_t kind;
  uint32_t vtable;
  uint32_t expectedPreRender;
  uint32_t expectedRender;
};

// CAutomobile (0), CBoat (1), CHeli (3), CPlane (4), CBike (5); the train has
// no row.
extern std::array<TransportHookRow, 5> TransportHookTable;

// The CCutsceneObject vtable and the Render entry (slot 13) it must hold.
extern uint32_t CutsceneObjectVtable;
extern uint32_t CutsceneObjectExpectedRender;

// The eight scenery vtables whose PreRender slot (12) is replaced.
extern std::array<uint32_t, kSceneryVtableCount> SceneryVtables;

// The verified light call sites: the active profile's 72 rows followed by the
// build's 16 scenery rows, as game addresses of the running build before
// rebasing.
extern std::vector<LightCallSite> LightCallSiteList;

// Resolved (translated and rebased) once verification succeeded; 0 before.
extern game::GameAddr RwFrameUpdateObjects;
extern game::GameAddr RwFrameGetLTM;
extern game::GameAddr SkinClumpHierarchyGetter;

}  // namespace profiles
