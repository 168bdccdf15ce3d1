/*
 * Draws the club's on-screen help while the local player is in the club room: a status line with
 * the chosen dance and its keys, a line of key help, and, when enabled, labels over club actors
 * and the dancing player. Text is placed on a 640-wide virtual screen, scaled by
 * ComputeClubOverlayMetrics from the maximum resolution read out of RsGlobal. The game's font
 * state is saved before any setting is changed and restored after DrawFonts, so these settings do
 * not carry over into the game's own text. Nothing is drawn unless the build is verified, there is
 * a local crowd, the player is in the room, the game is not paused and clean view is off.
 */
#include "club/club_overlay.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "club/club_ped.h"
#include "club/dance_names.h"
#include "club/local_player.h"
#include "club/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/font_state.h"
#include "game/functions.h"
#include "game/hud.h"
#include "game/pool.h"
#include "profiles/verified_build.h"

namespace club {

namespace {

// Capacity in UTF-16 units, including the terminator; longer status text is cut short instead of
// running past the buffer.
constexpr size_t kStatusChars = 180;
constexpr CRGBA kDancingColour{255, 135, 215, 255};
constexpr CRGBA kStatusColour{230, 230, 230, 255};
constexpr CRGBA kKeysColour{220, 220, 220, 230};
constexpr CRGBA kLabelColour{255, 223, 110, 255};

// Appends the text, keeping the buffer's last place for the terminator.
void Append(char16_t* out, size_t& n, size_t capacity, const char16_t* text) {
  for (; *text && n + 1 < capacity; ++text) out[n++] = *text;
  out[n] = u'\0';
}

void Append(char16_t* out, size_t& n, size_t capacity, const char* text) {
  // Each byte is widened through unsigned char, so a byte above 127 becomes U+0080 to U+00FF and
  // is not sign-extended. This is a byte-for-byte Latin-1 mapping, not UTF-8 decoding.
  for (; *text && n + 1 < capacity; ++text) out[n++] = static_cast<char16_t>(static_cast<unsigned char>(*text));
  out[n] = u'\0';
}

void ScreenSize(float& width, float& height) {
  // Both stay 0 when the symbol does not resolve or the struct cannot be read, and
  // ComputeClubOverlayMetrics then falls back to 640 x 480.
  width = 0.0f;
  height = 0.0f;
  const uintptr_t rs = game::Resolve(game::Sym::RsGlobal);
  if (!rs || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(rs), sizeof(RsGlobalType))) return;
  width = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumWidth)));
  height = static_cast<float>(game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumHeight)));
}

}  // namespace

ClubOverlayMetrics ComputeClubOverlayMetrics(float width, float height) {
  // The negated tests also catch NaN. For 1920 x 1080: s = min(3, 2.25) = 2.25, v = 1080 / 448 ≈
  // 2.41, and xOffset = (1920 - 1440) / 2 = 240, so the virtual width keeps its proportions and is
  // centred.
  if (!(width >= 1.0f)) width = 640.0f;
  if (!(height >= 1.0f)) height = 480.0f;
  ClubOverlayMetrics m;
  m.s = std::min(width / 640.0f, height / 480.0f);
  m.v = height / 448.0f;
  m.xOffset = (width - 640.0f * m.s) * 0.5f;
  return m;
}

const char16_t* BehaviourLabel(int32_t anim) {
  switch (anim) {
    case 3: return u"stand";
    case 9: return u"tired";
    case 11: return u"chat";
    case 152: return u"scratch";
    case 153: return u"look";
    case 221: return u"arms up";
    case 223: return u"shout";
    case 225: return u"clap";
    // Every value from 226 to 232 reads "sway"; any other unlisted value reads "Idle".
    default: return anim >= 226 && anim <= 232 ? u"sway" : u"Idle";
  }
}

void OnDrawClubOverlay() {
  const ClubState& club = Club();
  const ClubControlState& c = club.control;
  if (!profiles::Verified().IsRetailExecutable || !club.LocalCrowd || !club.PlayerInClubRoom || game::IsGamePaused() ||
      c.cleanView)
    return;
  game::SavedFontState saved;
  // If the state cannot be saved nothing is drawn, so the game's font state is never left
  // half-changed.
  if (!saved.Save()) return;

  float width = 0.0f;
  float height = 0.0f;
  ScreenSize(width, height);
  const ClubOverlayMetrics m = ComputeClubOverlayMetrics(width, height);
  // Virtual x 320 is the middle of the screen. With the 1920 x 1080 numbers it is 320 * 2.25 + 240
  // = 960.
  const float centreX = 320.0f * m.s + m.xOffset;

  game::font::SetFontStyle(1);
  game::font::SetScale(0.31f * m.s, 0.55f * m.v);
  game::font::SetJustifyOff();
  game::font::SetRightJustifyOff();
  game::font::SetBackgroundOff();
  game::font::SetPropOn();
  game::font::CentreOn();
  game::font::SetCentreSize(590.0f * m.s);
  game::font::SetDropShadowPosition(1);
  game::font::SetDropColor(CRGBA{0, 0, 0, 220});

  // The colour is set before the text is built: pink while a dance is requested, grey otherwise.
  game::font::SetColor(c.danceRequested ? kDancingColour : kStatusColour);
  char16_t status[kStatusChars] = {};
  size_t n = 0;
  Append(status, n, kStatusChars, DanceDisplayName(c.selectedDance));
  Append(status, n, kStatusChars, "  |  F12: ");
  Append(status, n, kStatusChars, c.danceRequested ? "STOP (or move)" : "dance");
  Append(status, n, kStatusChars, "  |  Shift+F12: next dance");
  // With hideHints the string is still built but not printed, and the font settings still carry
  // over to the labels below.
  if (!c.hideHints) game::font::PrintString(centreX, 8.0f * m.v, status);

  game::font::SetColor(kKeysColour);
  // The key line is smaller and sits 13 virtual rows below the status line.
  game::font::SetScale(0.25f * m.s, 0.45f * m.v);
  if (!c.hideHints)
    game::font::PrintString(
        centreX, 21.0f * m.v,
        u"F1: panel  |  F2: taxi  |  F11: Quorlatine  |  T: chat  |  /stageview  /boothview  /club");

  if (c.danceLabels) {
    game::font::SetScale(0.26f * m.s, 0.48f * m.v);
    game::font::SetCentreSize(230.0f * m.s);
    game::font::SetColor(kLabelColour);
    // When the pool cannot be read, no actor labels are drawn, but the player's label below still
    // is.
    if (const std::optional<game::PoolView> pool = game::ReadPedPool()) {
      for (const ActorRecord& record : club.ClubActors) {
        // RecordPed returns null once the handle no longer names this ped, so a record whose ped
        // is gone or reused is skipped.
        CPed* ped = RecordPed(record, &*pool);
        if (!ped) continue;
        // A behaviour label is given only after the choreography has started and a current
        // animation is known; otherwise null is passed.
        const char16_t* label =
            record.choreoStarted && record.currentAnim >= 0 ? BehaviourLabel(record.currentAnim) : nullptr;
        DrawDanceLabel(ped, record.danceAnim, label, m.v);
      }
    }
    // The player's label shows the selected dance, and only while a dance is requested.
    if (c.danceRequested)
      if (CPed* player = GetLocalPlayerPed()) DrawDanceLabel(player, c.selectedDance, nullptr, m.v);
  }

  // DrawFonts comes before the restore so the queued strings are drawn with the settings made
  // here.
  game::font::DrawFonts();
  saved.Restore();
}

}  // namespace club
