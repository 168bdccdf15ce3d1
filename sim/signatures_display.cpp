// The display piece's fakes as the plug-in calls them, and the game's own
// calls of the display code the plug-in replaces (sim/scenario/display_world.h).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "display/bordered_window.h"
#include "game/entity.h"
#include "sim/scenario_signatures.h"

namespace sim {
namespace {

// The settings save's trampoline as the processor would run it: its
// displaced bytes call SaveSettings' first callee on the menu object, then
// jump back behind the game's entry, where nothing more is simulated.
void RunSaveTrampoline(uint32_t trampoline, void* menu) {
  const auto* t = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(trampoline));
  static constexpr uint8_t kPrologue[4] = {0x53, 0x55, 0x89, 0xCB};  // push ebx; push ebp; mov ebx, ecx
  int32_t call, jump;
  std::memcpy(&call, t + 5, 4);
  std::memcpy(&jump, t + 10, 4);
  if (std::memcmp(t, kPrologue, 4) != 0 || t[4] != 0xE8 || t[9] != 0xE9) {
    std::fprintf(stderr, "simulator: the settings-save trampoline is not runnable\n");
    std::abort();
  }
  game::CallGameThis<void(void*)>(trampoline + 9 + static_cast<uint32_t>(call), menu);
}

// The plug-in's save wrap ends in its trampoline: made callable through the
// seam before the game's save reaches it.
uint32_t CallSaveSettings(uint32_t address, uintptr_t self, const uintptr_t* args) {
  const auto trampoline = static_cast<uint32_t>(display::BorderedWindow().trampoline);
  game::seam::Entry existing;
  if (trampoline && !game::seam::Find(trampoline, existing))
    game::RegisterGameFunction<void(void*)>(
        trampoline, [trampoline](void* menu) { RunSaveTrampoline(trampoline, menu); }, "settings-save trampoline");
  return CThis<void(void*)>()(address, self, args);
}

// The game's Using3rdPersonMouseCam test on the camera with the ped in one
// of its registers: the stock function takes the camera alone; the free
// camera's entry, which reads the register, stands on the host as a function
// of the camera and the ped.
template <size_t Register>
uint32_t CallMouseCamTest(uint32_t address, uintptr_t self, const uintptr_t* args) {
  game::seam::Entry entry;
  if (game::seam::Find(address, entry) && *entry.signature == typeid(bool(void*)))
    return CThis<bool(void*)>()(address, self, args);
  const uintptr_t words[1] = {args[Register]};
  return CThis<bool(void*, CPed*)>()(address, self, words);
}

}  // namespace

void AddDisplaySignatures(SignatureTable& t) {
  t["CDraw::CalculateAspectRatio"] = R<float()>();
  t["RenderWare device request"] = R<uint32_t(uint32_t, int32_t, void*, void*, int32_t)>();
  t["RwEngineGetNumVideoModes"] = R<int32_t()>();
  t["RwEngineGetVideoModeInfo"] = R<uint32_t(void*, int32_t)>();
  t["the game's video mode list"] = R<uint32_t()>();
  t["SaveSettings' first callee"] = R<void(void*)>();
  t["IDirect3DDevice8::GetDisplayMode"] = R<int32_t(void*, void*)>();
  t["IDirect3DDevice8::Reset"] = R<int32_t(void*, void*)>();
  t["IDirect3DDevice8 method"] = R<int32_t(void*)>();
}

void AddDisplayCallers(CallerTable& t) {
  t["the game's aspect call"] = C<float()>();
  t["the game's SetFOV call"] = C<void(float)>();
  t["the game's RwEngineSetSubSystem call"] = C<int32_t(int32_t)>();
  t["the game's device request call"] = C<uint32_t(uint32_t, int32_t, void*, void*, int32_t)>();
  t["the game's settings save call"] = &CallSaveSettings;
  t["the game's device Reset call"] = C<int32_t(void*, void*)>();
  // The free camera's sites.
  t["the game's run-around call"] = CThis<void(CPed*, void*)>();
  t["the game's strafe test"] = CThis<bool(CPed*)>();
  t["the game's mouse-camera test, ped in ebx"] = &CallMouseCamTest<0>;
  t["the game's mouse-camera test, ped in ebp"] = &CallMouseCamTest<1>;
  t["the game's string-camera call"] = CThis<void(void*, const void*, float, float, float)>();
}

}  // namespace sim
