#pragma once
// What verification proved about the running executable, and everything the
// patching and the render code take from it: the build, its profile and menu
// binding, the vtables and call sites to patch, and the resolved RenderWare
// functions. Verification fills one of these; the plug-in object owns it and
// the hooks reach it through  Before verification it holds the
// Steam build's tables and no binding or function.
#include <array>
#include <cstdint>
#include <vector>

#include "core/bound_state.h"
#include "game/addresses.h"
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

struct VerifiedBuild {
  // The running game is 1.0 EN (false on Steam and before verification).
  bool IsRetailExecutable = false;
  // The profile of the running build, null before verification.
  const ExecutableProfile* ActiveProfile = nullptr;
  // The menu binding of the running build, null when it did not verify.
  const MenuBinding* ActiveMenuBinding = nullptr;

  // CAutomobile (0), CBoat (1), CHeli (3), CPlane (4), CBike (5); the train
  // has no row. Game addresses of the build, not rebased.
  std::array<TransportHookRow, 5> TransportHookTable = {{
      {0, game::Steam(game::Sym::AutomobileVtable), game::Steam(game::Sym::AutomobilePreRender),
       game::Steam(game::Sym::AutomobileRender)},
      {1, game::Steam(game::Sym::BoatVtable), game::Steam(game::Sym::BoatPreRender),
       game::Steam(game::Sym::BoatRender)},
      {3, game::Steam(game::Sym::HeliVtable), game::Steam(game::Sym::HeliPreRender),
       game::Steam(game::Sym::HeliRender)},
      {4, game::Steam(game::Sym::PlaneVtable), game::Steam(game::Sym::PlanePreRender),
       game::Steam(game::Sym::PlaneRender)},
      {5, game::Steam(game::Sym::BikeVtable), game::Steam(game::Sym::BikePreRender),
       game::Steam(game::Sym::BikeRender)},
  }};
  // The CCutsceneObject vtable and the Render entry (slot 13) it must hold.
  uint32_t CutsceneObjectVtable = game::Steam(game::Sym::CutsceneObjectVtable);
  uint32_t CutsceneObjectExpectedRender = game::Steam(game::Sym::CutsceneObjectRender);
  // The eight scenery vtables whose PreRender slot (12) is replaced.
  std::array<uint32_t, kSceneryVtableCount> SceneryVtables = {
      SceneryVtablesSteam[0], SceneryVtablesSteam[1], SceneryVtablesSteam[2], SceneryVtablesSteam[3],
      SceneryVtablesSteam[4], SceneryVtablesSteam[5], SceneryVtablesSteam[6], SceneryVtablesSteam[7]};
  // The verified light call sites: the profile's 72 rows followed by the
  // build's 16 scenery rows, as game addresses of the build.
  std::vector<LightCallSite> LightCallSiteList;
  // Resolved (translated and rebased) once verification succeeded; 0 before.
  game::GameAddr RwFrameUpdateObjects = 0;
  game::GameAddr RwFrameGetLTM = 0;
  game::GameAddr SkinClumpHierarchyGetter = 0;
};

inline VerifiedBuild& Verified() { return core::BoundState<VerifiedBuild>::Get(); }

}  // namespace profiles
