/*
 * Forwards the three cutscene-object slot calls to the entries saved in OriginalCutsceneSlots,
 * wrapping the render call in a StageScope tagged with the object's model value; the ped-render
 * handler does nothing. Each hook hands its saved entry straight to CallGameThis, so the slots
 * must be filled before the hooks are installed.
 */
#include "beat/ped_render_hooks.h"

#include "core/stage.h"
#include "game/call.h"

game::GameAddr OriginalCutsceneSlots[3] = {};

namespace {

int32_t ModelOf(const void* entity) {
  // Reads the signed 16-bit value at offset 0x5C, widened to int32; a null object gives -1.
  return entity ? game::ReadGame<int16_t>(reinterpret_cast<uintptr_t>(entity) + 0x5C) : -1;
}

}  // namespace

void OnPedRender(CPed*) {}

void* QL_THISCALL CutsceneDestructorHook(CCutsceneObject* object, uint32_t flags) {
  return game::CallGameThis<void*(CCutsceneObject*, uint32_t)>(OriginalCutsceneSlots[kCutsceneDestructor], object,
                                                              flags);
}

void QL_THISCALL CutsceneDeleteRwObjectHook(CCutsceneObject* object) {
  game::CallGameThis<void(CCutsceneObject*)>(OriginalCutsceneSlots[kCutsceneDeleteRwObject], object);
}

void QL_THISCALL CutsceneRenderHook(CCutsceneObject* object) {
  StageScope stage("cutscene render", ModelOf(object));
  game::CallGameThis<void(CCutsceneObject*)>(OriginalCutsceneSlots[kCutsceneRender], object);
}
