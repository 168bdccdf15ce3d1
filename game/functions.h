#pragma once
// The game's own functions the plug-in calls, by name, each at the running
// build's address from the address table. Callers decide whether the game
// may be called (a verified build, a verified menu binding); these only call.
#include <cstdint>

#include "game/entity.h"
#include "game/hud.h"
#include "game/rw_types.h"

namespace game {

namespace font {
void PrintString(float x, float y, const char16_t* text);
void SetScale(float x, float y);
void SetColor(const CRGBA& colour);
void SetFontStyle(int16_t style);
void SetJustifyOff();
void SetRightJustifyOff();
void SetCentreOff();
void SetBackgroundOff();
void SetPropOn();
void SetWrapx(float x);
void SetDropShadowPosition(int16_t position);
void SetDropColor(const CRGBA& colour);
void DrawFonts();
}  // namespace font

namespace sprite2d {
void DrawRect(const CRect& rect, const CRGBA& colour);
}  // namespace sprite2d

namespace hud {
// The game may keep the pointer until its next message: pass lasting storage.
void SetHelpMessage(const char16_t* text, bool quick, bool permanent);
}  // namespace hud

// CPad::GetPad(number).
void* GetPad(int32_t number);
CPed* FindPlayerPed();

namespace rw {
RwFrame* FrameUpdateObjects(RwFrame* frame);
RwMatrix* FrameGetLTM(RwFrame* frame);
SkinHierarchy* SkinClumpHierarchy(RwObjectHeader* clump);
}  // namespace rw

namespace anim {
// Blends an animation of a group onto a ped's clump at a blend speed; the
// association that plays it, or null.
CAnimBlendAssociation* Blend(RwObjectHeader* clump, int32_t group, int32_t animation, float blendSpeed);
// The first of the clump's associations, or null.
CAnimBlendAssociation* FirstAssociation(RwObjectHeader* clump);
// The index of the animation block of that name in the block table;
// negative when there is none.
int32_t BlockIndex(const char* name);
// The group's own association of an animation (its template), or null.
CAnimBlendAssociation* GroupAssociation(int32_t group, int32_t animation);
}  // namespace anim

// Takes an entity out of the game world; it stays allocated.
void RemoveFromWorld(CEntity* entity);
// Puts an entity (back) into the game world.
void AddToWorld(CEntity* entity);
// The game's own test whether an entity is being seen (thiscall).
bool IsEntityVisible(CEntity* entity);
// The vehicle's routine that puts out a fire burning it (thiscall); it
// follows the vehicle's fire pointer.
void ExtinguishVehicleFire(CVehicle* vehicle);
// The densities of the zone at a position, from the game's zone query: the
// record's two 16-bit values (cars at 0, peds at 44).
struct ZoneDensities {
  int32_t car = 0;
  int32_t ped = 0;
};
ZoneDensities QueryZoneDensities(const RwV3d& position);
// The game's curve code (cdecl): the speed factor of the curve between two
// points and directions, and the point and speed at a time fraction of a
// curve that takes timeMs.
float CurveSpeedScale(const RwV3d& start, const RwV3d& end, float startDirX, float startDirY, float endDirX,
                      float endDirY);
void CurvePoint(const RwV3d& start, const RwV3d& end, const RwV3d& startDir, const RwV3d& endDir, float t,
                int32_t timeMs, RwV3d& point, RwV3d& speed);
// The game's nearest path node of a type within maxDistance of the
// position (a member of the path finder, whose object starts the node
// table); the node index, or 9650 and above for none.
int32_t FindNearestPathNode(const RwV3d& position, int32_t nodeType, float maxDistance);
// Puts the car's autopilot on the road system where it stands (cdecl).
void JoinCarWithRoadSystem(CVehicle* car);
// The game's own millisecond timer (CTimer::m_snTimeInMilliseconds); 0
// when the running build has none or it is not readable.
uint32_t GameTimeMs();
// Makes a ped of the type and model at the position (flags 0); null when
// the game could not.
CPed* AddPed(int32_t pedType, int32_t model, const RwV3d& position, int32_t flags);
// Calls the setter in the entity's vtable slot; the caller has checked that
// the vtable is readable.
void SetEntityModelIndex(GameAddr setter, CEntity* entity, int32_t model);
// Calls a model info entry's RW object getter from its vtable slot: the
// loaded model's RW object, or null.
void* ModelInfoRwObject(GameAddr getter, CModelInfo* info);

namespace ped {
// The ped's objective towards a point (24 walk there, 25 run there).
void SetObjective(CPed* ped, int32_t objective, RwV3d point);
// The point the ped heads for and how near counts as there.
void SetSeek(CPed* ped, RwV3d point, float arriveWithin);
// 1 still, 2 walking, 4 running.
void SetMoveState(CPed* ped, int32_t moveState);
}  // namespace ped

// Turns a matrix about z to the heading, keeping its position (thiscall).
void SetRotateZOnly(RwMatrix* matrix, float heading);

// The game's line-of-sight test between two points, with what it may hit.
struct LineOfSightFlags {
  bool buildings = true;
  bool vehicles = false;
  bool peds = false;
  bool objects = true;
  bool dummies = true;
  bool ignoreSeeThrough = false;
  bool ignoreSomeObjects = false;
};
bool IsLineOfSightClear(const RwV3d& from, const RwV3d& to, const LineOfSightFlags& flags);

namespace streaming {
void RequestModel(int32_t streamingId, int32_t flags);
// A special character: the model of slot (model - 109) loaded by name.
void RequestSpecialChar(int32_t slot, const char* name, int32_t flags);
}  // namespace streaming

// The three ped routines (thiscall, no argument) that stopping a ped where it
// stands runs, in this order.
void PedIdleRoutine1(CPed* ped);
void PedIdleRoutine2(CPed* ped);
void PedIdleRoutine3(CPed* ped);

// An entity's deleting destructor, the entry of its vtable slot 2 (thiscall;
// flags 1 frees the memory).
void CallDeletingDestructor(GameAddr destructor, CEntity* entity, uint32_t flags);

// The stock CEntity::PreRender (thiscall).
void EntityPreRender(CEntity* entity);
// The game's music volume setter on its audio object (thiscall).
void SetMusicVolume(void* audio, uint8_t volume);

}  // namespace game
