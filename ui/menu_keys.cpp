/*
 * Handles the open menu's arrow keys each frame. HandleMenuKeys first applies the close rules,
 * then locks walking when the player is on foot and releases the lock otherwise. It then steps
 * each of the four arrow keys through StepArrowKey. Fire either moves the selection or passes a
 * direction to ActOnRow, which carries out the row's action as chosen by RowActionFor.
 */
#include "ui/menu_keys.h"
#include "beat/dj_state.h"
#include "beat/music_player.h"
#include "beat/state.h"
#include "core/config_file.h"
#include "game/binding.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "profiles/verified_build.h"
#include "ui/free_camera_menu.h"
#include "ui/help_message.h"
#include "ui/menu_game.h"
#include "ui/menu_rules.h"
#include "ui/menu_state.h"
#include "ui/state.h"
#include "ui/toggles.h"

namespace ui {

namespace {

void ActOnRow(int32_t direction, bool repeat) {
  // The direction matters only for the amplitude and tempo steps. On every other row a repeat
  // yields None, so holding Left or Right does not toggle a switch over and over.
  switch (RowActionFor(Ui().PluginMenuState.selectedRow, repeat, beat::Beat().DjMode)) {
    case MenuRowAction::None: break;
    case MenuRowAction::OpenMusicPicker:
      SetMenuOpen(false);
      beat::OpenMusicPicker();
      break;
    case MenuRowAction::ToggleBounce: ToggleBounceEnabled(); break;
    case MenuRowAction::ToggleOtherVehicles: ToggleOtherVehicles(); break;
    case MenuRowAction::ToggleAllPeople: ToggleAllPeople(); break;
    case MenuRowAction::ToggleVegetation: ToggleVegetation(); break;
    case MenuRowAction::ToggleBuildings: ToggleBuildings(); break;
    case MenuRowAction::ToggleStreetObjects: ToggleStreetObjects(); break;
    case MenuRowAction::Amplitude: SaveAmplitude(direction); break;
    case MenuRowAction::Tempo: SaveManualTempo(direction); break;
    case MenuRowAction::TempoDjRefusal: ShowHelpMessageNow(L"DJ mode: the DJ clock sets the tempo"); break;
    case MenuRowAction::ToggleDjMode: ToggleDjMode(); break;
    case MenuRowAction::CycleFreeCamera: CycleFreeCamera(); break;
    case MenuRowAction::Reload:
      core::ReloadConfig(true);
      SetGameHelpMessage("Quorlatine.ini reloaded");
      break;
    case MenuRowAction::Close: SetMenuOpen(false); break;
  }
}

void Fire(int arrow, bool repeat, uint64_t now) {
  MenuState& m = Ui().PluginMenuState;
  // Each firing refreshes lastKeyTick, which keeps MenuMustClose's idle timeout from closing the
  // menu while keys are in use.
  m.lastKeyTick = now;
  // Index 0 moves the selection back and 1 moves it forward; 2 acts on the row with -1, and any
  // other index with +1.
  switch (arrow) {
    case 0: m.selectedRow = MoveSelection(m.selectedRow, -1); break;
    case 1: m.selectedRow = MoveSelection(m.selectedRow, +1); break;
    case 2: ActOnRow(-1, repeat); break;
    default: ActOnRow(+1, repeat); break;
  }
}

}  // namespace

void HandleMenuKeys(bool allowed) {
  if (!Ui().PluginMenuState.open) return;
  const MenuPlayerLookup player = FindMenuPlayer();
  MenuCloseInput close;
  close.allowed = allowed;
  close.gameMenuShown = IsGameMenuActive();
  close.player = player.view;
  close.now = platform::TickCount64();
  close.lastKeyTick = Ui().PluginMenuState.lastKeyTick;
  if (MenuMustClose(close)) {
    SetMenuOpen(false);
    return;
  }

  if (player.view.kind == MenuPlayer::OnFoot)
    LockMenuWalking();
  else
    ReleaseMenuControlLock();

  for (int i = 0; i < 4; ++i) {
    // A row that closed the menu ends its keys for this frame.
    if (!Ui().PluginMenuState.open) return;
    // The tick is read again for each key, so a key's repeat timing is measured against its own
    // reading.
    const uint64_t now = platform::TickCount64();
    const ArrowFire fire = StepArrowKey(Ui().PluginMenuState.arrows[i], platform::ReadKey(kMenuArrowKeys[i]), now);
    if (fire != ArrowFire::None) Fire(i, fire == ArrowFire::Repeat, now);
  }
}

}  // namespace ui
