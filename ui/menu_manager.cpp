/*
 * Runs on each menu-manager event. It collects the music tool's exit and closes the menu when the
 * game pauses or shows its own menu. On a fresh F11 press in the game window it closes the menu,
 * opens the music picker, shows driving help or opens the menu.
 */
#include "ui/menu_manager.h"
#include "beat/music_player.h"
#include "game/binding.h"
#include "platform/input.h"
#include "ui/hotkeys.h"
#include "ui/menu_game.h"
#include "ui/menu_rules.h"
#include "ui/menu_state.h"
#include "ui/state.h"

namespace ui {

namespace {

constexpr int kCtrl = 0x11, kShift = 0x10, kAlt = 0x12;

void HandleF11() {
  F11Input in;
  in.menuOpen = Ui().PluginMenuState.open;
  // Modifiers and availability are read only while the menu is closed, because DecideF11 closes an
  // open menu whatever they hold.
  if (!in.menuOpen) {
    in.ctrl = platform::IsKeyDown(kCtrl);
    in.shift = platform::IsKeyDown(kShift);
    in.alt = platform::IsKeyDown(kAlt);
    in.malibu = UsesMalibuKeyLayout();
    in.menuAvailable = IsPluginMenuAvailable() && !game::IsGamePaused() && !IsGameMenuActive();
  }
  switch (DecideF11(in)) {
    case F11Outcome::Nothing: return;
    case F11Outcome::CloseMenu: SetMenuOpen(false); return;
    case F11Outcome::OpenMusicPicker: beat::OpenMusicPicker(); return;
    case F11Outcome::FindPlayer: break;
  }
  switch (DecideF11ForPlayer(FindMenuPlayer().view.kind)) {
    case F11PlayerOutcome::OpenMusicPicker: beat::OpenMusicPicker(); break;
    case F11PlayerOutcome::DrivingHelp: SetGameHelpMessage(DrivingHelpText(in.malibu)); break;
    case F11PlayerOutcome::OpenMenu: SetMenuOpen(true); break;
  }
}

}  // namespace

void OnMenuManagerEvent() {
  // The music tool's run ends here, in gameplay and in the game's menus alike.
  beat::CollectMusicToolExit();

  if (Ui().PluginMenuState.open && (game::IsGamePaused() || IsGameMenuActive())) SetMenuOpen(false);

  // The edge is taken before the window check, so a press made while another window is in front is
  // used up and does not fire later.
  if (!TakeKeyEdge(Ui().f11, platform::ReadKey(kMenuKey))) return;
  // A press meant for another window is not the menu's.
  if (!platform::IsOwnWindowInFront()) return;
  HandleF11();
}

}  // namespace ui
