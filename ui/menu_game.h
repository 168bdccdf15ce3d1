#pragma once
// The in-game menu's reach into the game: the player it serves, pad 0's
// walking lock and the help box's plain message call.
#include "game/entity.h"
#include "ui/menu_rules.h"

namespace ui {

struct MenuPlayerLookup {
  CPed* ped = nullptr;
  MenuPlayerView view;
};
// 1.0 EN: GetLocalPlayerPed; Steam: the binding's FindPlayerPed (none without
// a binding). A ped whose fields cannot be read counts as none.
MenuPlayerLookup FindMenuPlayer();

// Sets bit 0x10 of pad 0's DisablePlayerControls and marks walking locked.
void LockMenuWalking();

// CHud::SetHelpMessage with the text, quick and not permanent; nothing
// without a verified binding.
void SetGameHelpMessage(const char* asciiText);

// The game's own front-end menu is shown (false without a verified binding).
bool IsGameMenuActive();

// The plug-in's menu can be shown: the build's menu binding is verified and
// the HUD call, behind which the panel is drawn, is hooked. Without either,
// F11 opens the music picker instead of a menu nobody could see.
bool IsPluginMenuAvailable();

}  // namespace ui
