/*
 * Connects the in-game menu to game memory. It finds the player ped and classifies it as on foot,
 * passenger or driver, sets the walking-lock bit on pad 0, posts help text and reports which menus
 * can be shown. Most entry points do nothing, or report false, without a verified menu binding,
 * and each game read is checked for readability first.
 */
#include "ui/menu_game.h"
#include "club/local_player.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/events.h"
#include "game/functions.h"
#include "game/version.h"
#include "profiles/verified_build.h"
#include "ui/help_message.h"
#include "ui/menu_state.h"
#include "ui/state.h"

namespace ui {

namespace {

bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

MenuPlayerView ViewOf(const CPed* ped) {
  MenuPlayerView v;
  const uintptr_t at = reinterpret_cast<uintptr_t>(ped);
  // A ped whose memory cannot be read keeps the default None view. A nonzero inVehicle byte makes
  // it a passenger, unless the vehicle's driver field holds this ped's address.
  if (!Readable(at, sizeof(CPed))) return v;
  v.pedState = game::ReadGame<int32_t>(at + offsetof(CPed, pedState));
  if (game::ReadGame<uint8_t>(at + offsetof(CPed, inVehicle)) == 0) {
    v.kind = MenuPlayer::OnFoot;
    return v;
  }
  v.kind = MenuPlayer::Passenger;
  const uintptr_t vehicle = game::ReadGame<uint32_t>(at + offsetof(CPed, vehicle));
  if (Readable(vehicle, offsetof(CVehicle, driver) + 4) &&
      game::ReadGame<uint32_t>(vehicle + offsetof(CVehicle, driver)) == game::AddrOf(ped))
    v.kind = MenuPlayer::Driver;
  return v;
}

void* PadZero() {
  if (!profiles::Verified().ActiveMenuBinding) return nullptr;
  return game::GetPad(0);
}

}  // namespace

MenuPlayerLookup FindMenuPlayer() {
  MenuPlayerLookup out;
  CPed* ped = nullptr;
  if (profiles::Verified().IsRetailExecutable) {
    ped = club::GetLocalPlayerPed();
  } else if (profiles::Verified().ActiveMenuBinding) {
    ped = game::FindPlayerPed();
  }
  if (!ped) return out;
  out.view = ViewOf(ped);
  // out.ped is set only when ViewOf could read the ped, so kind None always comes with a null ped.
  if (out.view.kind != MenuPlayer::None) out.ped = ped;
  return out;
}

void LockMenuWalking() {
  void* pad = PadZero();
  const uintptr_t field = reinterpret_cast<uintptr_t>(pad) + kPadDisablePlayerControlsOffset;
  if (pad && Readable(field, 2)) {
    const uint16_t v = game::ReadGame<uint16_t>(field);
    // The bit is ORed in, so the field's other bits are kept. walkingLocked is set even when the
    // pad could not be reached.
    game::WriteGame<uint16_t>(field, static_cast<uint16_t>(v | kMenuWalkingLockBit));
  }
  Ui().PluginMenuState.walkingLocked = true;
}

void SetGameHelpMessage(const char* asciiText) {
  if (!asciiText || !profiles::Verified().ActiveMenuBinding) return;
  size_t n = 0;
  // Copies at most kHelpMessageCapacity bytes, then writes the terminator at index n, which can
  // equal that capacity. Each byte is widened as unsigned, so values above 127 stay positive.
  for (; asciiText[n] != '\0' && n < kHelpMessageCapacity; ++n)
    Ui().plainHelpText[n] = static_cast<char16_t>(static_cast<unsigned char>(asciiText[n]));
  Ui().plainHelpText[n] = u'\0';
  game::hud::SetHelpMessage(Ui().plainHelpText, true, false);
}

bool IsGameMenuActive() { return profiles::Verified().ActiveMenuBinding && game::IsGameMenuShown(); }

bool IsPluginMenuAvailable() {
  return profiles::Verified().ActiveMenuBinding && game::drawHudEvent.HookState() == game::EventHookState::Installed;
}

}  // namespace ui
