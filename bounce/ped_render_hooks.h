#pragma once
// The ped-render handler and the three CCutsceneObject slot hooks: people and
// cutscene objects squash and stretch while the game draws them. A ped in a
// bouncing vehicle moves exactly with the body; a ped at its door, and with
// AllPeople every ped, bounces about its own origin with its lowest bone on
// the ground. Cutscene actors bounce about their first bone, the props they
// hold with them, other cutscene objects about the centre of their mesh. All
// deformation goes through the render-restore lists. Game thread only.
#include <cstddef>
#include <cstdint>

#include "game/entity.h"
#include "game/game_addr.h"
#include "game/patch.h"
#include "game/rw_types.h"

namespace bounce {

constexpr int32_t kMaxCutsceneObjects = 50;

// Ped-render event, "before" list.
void OnPedRender(CPed* ped);

// The game's member-call forms (the object in ecx). The destructor and
// DeleteRwObject restore every saved frame first, so that no restore ever
// writes into a destroyed object.
void* QL_THISCALL CutsceneDestructorHook(CCutsceneObject* object, uint32_t flags);
void QL_THISCALL CutsceneDeleteRwObjectHook(CCutsceneObject* object);
void QL_THISCALL CutsceneRenderHook(CCutsceneObject* object);

// True for the ped states and animations of getting into or out of a vehicle
// (the door test).
bool IsDoorState(int32_t pedState);
bool IsDoorAnimation(int16_t animId);

// The vehicle a ped follows: its vehicle while it sits in one, else the one at
// whose door it stands; null otherwise.
CVehicle* PedBounceVehicle(const CPed* ped);
// The lift that keeps the ped's lowest bone at its height when the ped is
// scaled about its own origin; 0 without a usable skeleton.
float PedBoneAnchor(CPed* ped);

// The cutscene bounce of one object.
void BounceCutsceneObject(CCutsceneObject* object);

struct CutscenePivot {
  game::RwMatrix matrix;
  float groundOffset;
  bool grounded;
};
// The object's pivot in this frame (cached until the next restore).
CutscenePivot ComputeCutscenePivot(CCutsceneObject* object);

// The cutscene object's destructor, DeleteRwObject and Render slots (2, 6 and
// 13) into the plan, in one region from slot 2 to slot 13.
void InstallCutsceneHooks(game::PatchPlan& plan);

}  // namespace bounce
