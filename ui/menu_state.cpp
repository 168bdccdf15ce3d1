/*
 * Tracks whether the plug-in menu is open and undoes the walking lock it may set on pad 0;
 * SetMenuOpen resets the arrow keys on each change and releases the lock on close.
 */
#include "ui/menu_state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/functions.h"
#include "game/version.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "profiles/profile_types.h"
#include "profiles/verified_build.h"
#include "ui/state.h"

namespace ui {

void ReleaseMenuControlLock() {
  MenuState& m = Ui().PluginMenuState;
  if (!m.walkingLocked) return;
  if (profiles::Verified().ActiveMenuBinding) {
    void* pad = game::GetPad(0);
    uintptr_t field = reinterpret_cast<uintptr_t>(pad) + kPadDisablePlayerControlsOffset;
    // The field is touched only when pad 0 exists and both of its bytes are readable;
    // walkingLocked is cleared either way.
    if (pad && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(field), 2)) {
      auto v = game::ReadGame<uint16_t>(field);
      // Clears only bit 0x10 and keeps the other bits, so 0x0013 becomes 0x0003.
      game::WriteGame<uint16_t>(field, static_cast<uint16_t>(v & ~kMenuWalkingLockBit));
    }
  }
  m.walkingLocked = false;
}

void SetMenuOpen(bool open) {
  MenuState& m = Ui().PluginMenuState;
  if (m.open == open) return;
  m.open = open;
  m.lastKeyTick = platform::TickCount64();
  for (int i = 0; i < 4; ++i) {
    // A key already held at the change counts only after it is released, so it doesn't act at once
    // in the new state.
    m.arrows[i].suppressedUntilReleased = platform::IsKeyDown(kMenuArrowKeys[i]);
    m.arrows[i].pressTick = 0;
  }
  if (!open && m.walkingLocked) ReleaseMenuControlLock();
  core::WriteLogLine(open ? "Quorlatine menu opened" : "Quorlatine menu closed");
}

}  // namespace ui
