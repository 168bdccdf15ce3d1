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
}  // namespace anim

// Takes an entity out of the game world; it stays allocated.
void RemoveFromWorld(CEntity* entity);

// The three ped routines (thiscall, no argument) that stopping a ped where it
// stands runs, in this order.
void PedIdleRoutine1(CPed* ped);
void PedIdleRoutine2(CPed* ped);
void PedIdleRoutine3(CPed* ped);

// An entity's deleting destructor, the entry of its vtable slot 2 (thiscall;
// flags 1 frees the memory).
void CallDeletingDestructor(GameAddr destructor, CEntity* entity, uint32_t flags);

// The ground height under (x, y), looked for downward from z; found tells
// whether there was any ground.
float FindGroundHeight(float x, float y, float z, bool* found);
// The entity visibility query (thiscall): non-zero when the game shows it.
uint8_t IsEntityVisible(CEntity* entity);
// The ped objective setter (thiscall): an objective number and its target.
void SetPedObjective(CPed* ped, int32_t objective, void* target);
// The pad's exit-button press query (thiscall): non-zero on a press.
uint8_t PadExitButtonPressed(void* pad);

// The stock CEntity::PreRender (thiscall).
void EntityPreRender(CEntity* entity);
// The game's music volume setter on its audio object (thiscall).
void SetMusicVolume(void* audio, uint8_t volume);

}  // namespace game
