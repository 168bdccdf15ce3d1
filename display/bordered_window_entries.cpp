// The settings save's wrap. The game reaches it by the jump written over the
// first bytes of SaveSettings, with its menu object in ECX, its arguments on
// the stack and the return address on top, and expects the save to run as if
// nothing stood between. So in the DLL the entry keeps every register, the
// flags and the stack, puts the menu's video-mode fields back through the
// compiled code, then jumps into the trampoline (the 9 displaced bytes and a
// jump back). On the host a plain function stands in for it.
#include "display/bordered_window.h"
#include "game/call.h"

#if defined(_WIN32) && defined(__i386__)

extern "C" {
__attribute__((used)) void QlRestoreMenuVideoModes() asm("ql_restore_menu_video_modes");
void QlSaveSettingsHook() asm("ql_save_settings_hook");
// The trampoline's address, for the entry's indirect jump.
__attribute__((used)) constinit uint32_t g_saveSettingsTrampoline asm("ql_save_settings_trampoline") = 0;
}

void QlRestoreMenuVideoModes() { display::RestoreMenuVideoModes(); }

asm(".text\n"
    ".globl ql_save_settings_hook\n"
    "ql_save_settings_hook:\n"
    "  pushal\n"
    "  pushfl\n"
    "  movl %esp, %ebp\n"
    "  andl $-16, %esp\n"
    "  cld\n"
    "  call ql_restore_menu_video_modes\n"
    "  movl %ebp, %esp\n"
    "  popfl\n"
    "  popal\n"
    "  jmp *ql_save_settings_trampoline\n");

namespace display {
// Asked for once the trampoline exists, right before the jump to the entry
// is written: the entry's own jump target is set with it.
game::GameAddr SaveSettingsHookAddress() {
  g_saveSettingsTrampoline = static_cast<uint32_t>(BorderedWindow().trampoline);
  return game::CodeAddress(&QlSaveSettingsHook);
}
game::GameAddr RwEngineSetSubSystemHookAddress() { return game::CodeAddress(&RwEngineSetSubSystemHook); }
}  // namespace display

#else

namespace display {
namespace {
// The game's save from here on: the trampoline, which the test or simulator
// answers as the game would run it.
void SaveSettingsHook(void* menu) {
  RestoreMenuVideoModes();
  game::CallGameThis<void(void*)>(static_cast<game::GameAddr>(BorderedWindow().trampoline), menu);
}
}  // namespace

game::GameAddr SaveSettingsHookAddress() { return game::CodeAddress(&SaveSettingsHook); }
game::GameAddr RwEngineSetSubSystemHookAddress() { return game::CodeAddress(&RwEngineSetSubSystemHook); }
}  // namespace display

#endif
