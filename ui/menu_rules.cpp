/*
 * Holds the menu's decisions as functions of their arguments alone. DecideF11 and
 * DecideF11ForPlayer choose what F11 does, and MenuMustClose applies the close rules. StepArrowKey
 * turns each frame's key reading into presses and timed repeats. RowActionFor maps a row to its
 * action, and MoveSelection wraps the selection.
 */
#include "ui/menu_rules.h"

#include "game/entity.h"

namespace ui {

F11Outcome DecideF11(const F11Input& in) {
  if (in.menuOpen) return F11Outcome::CloseMenu;
  const bool plain = !in.ctrl && !in.shift && !in.alt;
  if (!plain) {
    if (in.malibu) return F11Outcome::Nothing;
    if (!(in.shift && !in.ctrl && !in.alt)) return F11Outcome::Nothing;
  }
  // A Shift-only press with the menu unavailable does nothing, while a plain press opens the
  // picker instead.
  if (!in.menuAvailable) return plain ? F11Outcome::OpenMusicPicker : F11Outcome::Nothing;
  return F11Outcome::FindPlayer;
}

F11PlayerOutcome DecideF11ForPlayer(MenuPlayer player) {
  switch (player) {
    case MenuPlayer::None: return F11PlayerOutcome::OpenMusicPicker;
    case MenuPlayer::Driver: return F11PlayerOutcome::DrivingHelp;
    // Both on foot and passenger open the menu.
    default: return F11PlayerOutcome::OpenMenu;
  }
}

const char* DrivingHelpText(bool malibu) {
  return malibu ? "Quorlatine menu: not while driving. F4 toggles bounce anywhere."
                : "Quorlatine menu: not while driving. F6 toggles bounce anywhere.";
}

bool MenuMustClose(const MenuCloseInput& in) {
  if (!in.allowed || in.gameMenuShown) return true;
  if (in.player.kind == MenuPlayer::None || in.player.kind == MenuPlayer::Driver) return true;
  if (in.player.pedState == kPedStateDie || in.player.pedState == kPedStateDead) return true;
  // A key tick ahead of now (a clock that went back) counts as fresh.
  return in.now > in.lastKeyTick && in.now - in.lastKeyTick > kMenuIdleCloseMs;
}

ArrowFire StepArrowKey(MenuArrowKey& key, const platform::KeyReading& reading, uint64_t now) {
  if (reading.down) {
    if (key.suppressedUntilReleased) return ArrowFire::None;
    // pressTick 0 means the key was not held at the last frame. Held from tick 1000, the key gives
    // Press at 1000, Repeat at 1400, then at 1510, 1620 and so on.
    if (key.pressTick == 0) {
      key.pressTick = now;
      key.nextRepeatTick = now + kArrowFirstRepeatMs;
      return ArrowFire::Press;
    }
    if (now < key.nextRepeatTick) return ArrowFire::None;
    key.nextRepeatTick = now + kArrowRepeatMs;
    return ArrowFire::Repeat;
  }
  // On release, a tap made between frames fires once, but not if the key was already being held or
  // was suppressed. Release always clears both suppression and the hold.
  const bool tap = reading.pressedSinceLastRead && key.pressTick == 0 && !key.suppressedUntilReleased;
  key.suppressedUntilReleased = false;
  key.pressTick = 0;
  return tap ? ArrowFire::Press : ArrowFire::None;
}

MenuRowAction RowActionFor(int32_t row, bool repeat, bool djMode) {
  if (repeat && row != 7 && row != 8) return MenuRowAction::None;
  switch (row) {
    case 0: return MenuRowAction::OpenMusicPicker;
    case 1: return MenuRowAction::ToggleBounce;
    case 2: return MenuRowAction::ToggleOtherVehicles;
    case 3: return MenuRowAction::ToggleAllPeople;
    case 4: return MenuRowAction::ToggleVegetation;
    case 5: return MenuRowAction::ToggleBuildings;
    case 6: return MenuRowAction::ToggleStreetObjects;
    case 7: return MenuRowAction::Amplitude;
    case 8: return djMode ? MenuRowAction::TempoDjRefusal : MenuRowAction::Tempo;
    case 9: return MenuRowAction::ToggleDjMode;
    case 10: return MenuRowAction::CycleFreeCamera;
    case 11: return MenuRowAction::Reload;
    case 12: return MenuRowAction::Close;
    default: return MenuRowAction::None;
  }
}

int32_t MoveSelection(int32_t selected, int32_t direction) {
  // A selection that was somehow out of range starts again from row 0.
  if (selected < 0 || selected >= kMenuRowCount) selected = 0;
  // Wraps both ways: 0 with -1 gives 12, and 12 with +1 gives 0. Adding kMenuRowCount before the
  // modulo keeps the value non-negative.
  return direction < 0 ? (selected + kMenuRowCount - 1) % kMenuRowCount : (selected + 1) % kMenuRowCount;
}

}  // namespace ui
