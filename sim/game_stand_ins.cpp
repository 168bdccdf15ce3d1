#include "sim/game_stand_ins.h"

#include <cstdint>
#include <functional>

#include "game/addresses.h"
#include "game/call.h"
#include "game/entity.h"
#include "game/hud.h"

namespace sim {

namespace {

template <class Sig>
void StandIn(SyntheticGame& game, game::Sym symbol, std::function<Sig> body) {
  const auto at = static_cast<game::GameAddr>(game::Resolve(symbol));
  if (at == 0) return;
  game::seam::Entry existing;
  if (game::seam::Find(at, existing)) return;
  game.RegisterFunction<Sig>(at, std::move(body), game::Row(symbol).name);
}

}  // namespace

void StandInForGameFunctions(SyntheticGame& game) {
  using game::Sym;
  StandIn<void(const char16_t*, bool, bool)>(game, Sym::HudSetHelpMessage, [](const char16_t*, bool, bool) {});
  StandIn<void(float, float, const char16_t*)>(game, Sym::FontPrintString, [](float, float, const char16_t*) {});
  StandIn<void(float, float)>(game, Sym::FontSetScale, [](float, float) {});
  StandIn<void(const CRGBA*)>(game, Sym::FontSetColor, [](const CRGBA*) {});
  StandIn<void(int16_t)>(game, Sym::FontSetFontStyle, [](int16_t) {});
  for (Sym plain : {Sym::FontSetJustifyOff, Sym::FontSetRightJustifyOff, Sym::FontSetCentreOff,
                    Sym::FontSetBackgroundOff, Sym::FontSetPropOn, Sym::FontDrawFonts})
    StandIn<void()>(game, plain, [] {});
  StandIn<void(float)>(game, Sym::FontSetWrapx, [](float) {});
  StandIn<void(int16_t)>(game, Sym::FontSetDropShadowPosition, [](int16_t) {});
  StandIn<void(const CRGBA*)>(game, Sym::FontSetDropColor, [](const CRGBA*) {});
  StandIn<void(const CRect*, const CRGBA*)>(game, Sym::Sprite2dDrawRect, [](const CRect*, const CRGBA*) {});
  // Pad 0: a zeroed pad, so that the menu's walking lock has a field to set.
  void* pad = game.Allocate(0x200);
  StandIn<void*(int32_t)>(game, Sym::PadGetPad, [pad](int32_t) { return pad; });
  // A null answer means no player ped is found.
  StandIn<void*()>(game, Sym::FindPlayerPed, []() -> void* { return nullptr; });
}

}  // namespace sim
