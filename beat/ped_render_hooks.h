#pragma once
// The ped-render handler and the three CCutsceneObject slot hooks. Until the
// bounce is built the hooks only pass the game's calls through.
#include <cstddef>
#include <cstdint>

#include "game/game_addr.h"

struct CPed;
struct CCutsceneObject;

enum CutsceneSlotIndex : size_t { kCutsceneDestructor = 0, kCutsceneDeleteRwObject = 1, kCutsceneRender = 2 };
// The CCutsceneObject entries found before patching: destructor (slot 2),
// DeleteRwObject (slot 6), Render (slot 13).
extern game::GameAddr OriginalCutsceneSlots[3];

// Ped-render event, "before" list.
void OnPedRender(CPed* ped);

// The game's member-call forms (the object in ecx).
void* QL_THISCALL CutsceneDestructorHook(CCutsceneObject* object, uint32_t flags);
void QL_THISCALL CutsceneDeleteRwObjectHook(CCutsceneObject* object);
void QL_THISCALL CutsceneRenderHook(CCutsceneObject* object);
