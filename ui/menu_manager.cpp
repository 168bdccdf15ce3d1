#include "ui/menu_manager.h"

#include "beat/music_player.h"

void OnMenuManagerEvent() {
  // The music tool's run ends here, in gameplay and in the game's menus alike.
  CollectMusicToolExit();
  // F11 and the menu's close rules arrive with the in-game menu.
}
