/*
 * Builds the in-game menu panel and draws it through the game's font and rectangle calls.
 * ComputeMenuPanelGeometry places a box anchored to the right edge and scaled to the screen.
 * CurrentRowValues gathers the live settings. FormatMenuRow and FormatMenuLine turn each row into
 * ASCII text, which Widen converts to the game's 16-bit text. DrawMenuPanel saves the font state,
 * draws the box, title, DJ audio line, rows and hints, flushes the fonts and restores the state.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "beat/beat_clock.h"
#include "beat/beat_settings.h"
#include "beat/bounce_settings.h"
#include "beat/dj_clock.h"
#include "beat/dj_clock_receiver.h"
#include "beat/dj_clock_state.h"
#include "beat/dj_state.h"
#include "beat/music_player.h"
#include "beat/state.h"
#include "core/log.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/call.h"
#include "game/font_state.h"
#include "game/functions.h"
#include "game/version.h"
#include "profiles/verified_build.h"
#include "ui/help_message.h"
#include "ui/hotkeys.h"
#include "ui/menu_game.h"
#include "ui/menu_panel.h"
#include "ui/menu_state.h"
#include "ui/state.h"

namespace ui {

namespace {

const char* OnOff(bool on) { return on ? "ON" : "OFF"; }

bool Readable(uintptr_t at, size_t n) {
  return at != 0 && game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), n);
}

// The game's text is 16-bit; every text here is ASCII.
void Widen(const char* text, char16_t* out, size_t size) {
  size_t n = 0;
  // Stops at size - 1 characters so the terminator always fits; bytes are widened as unsigned.
  for (; text[n] != '\0' && n + 1 < size; ++n) out[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
  out[n] = u'\0';
}

MenuRowValues CurrentRowValues() {
  MenuRowValues v = WithBounceSettings({}, beat::Beat().PluginBounceSettings);
  v.malibu = UsesMalibuKeyLayout();
  v.beatMapInUse = beat::Beat().PluginBeatSettings.MusicUseBeatMap && beat::Beat().BeatMap.size() >= 2;
  v.djMode = beat::Beat().DjMode;
  v.djClockLive = beat::Beat().DjClockLive;
  v.freeCamera = GetFreeCameraMenuFlags();
  return v;
}

}  // namespace

MenuRowValues WithBounceSettings(MenuRowValues v, const beat::BounceSettings& b) {
  v.enabled = b.Enabled;
  v.otherVehicles = b.OtherVehicles;
  v.allPeople = b.AllPeople;
  v.vegetation = b.Vegetation;
  v.buildings = b.Buildings;
  v.streetObjects = b.StreetObjects;
  v.amplitude = b.Amplitude;
  v.bpm = b.BPM;
  return v;
}

MenuPanelGeometry ComputeMenuPanelGeometry(int32_t width, int32_t height) {
  // Sizes of 0 or less fall back to 640 x 480, so an unreadable screen size still gives a usable
  // panel.
  const double w = width < 1 ? 640.0 : static_cast<double>(width);
  const double h = height < 1 ? 480.0 : static_cast<double>(height);
  const double s = std::min(w / 640.0, h / 480.0);
  const double sy = h / 448.0;
  // x0 works out to w - 232 s, keeping the panel a fixed scaled distance from the right edge. For
  // 1280 x 960: s = 2, sy ≈ 2.143, x0 = 816, y0 = 300, line ≈ 27.86. For 1920 x 1080, s = 2.25, so
  // x0 = 1398.
  const double x0 = w - 640.0 * s + 408.0 * s;
  const double y0 = 140.0 * sy;
  const double line = 13.0 * sy;
  MenuPanelGeometry g;
  g.s = static_cast<float>(s);
  g.sy = static_cast<float>(sy);
  g.x0 = static_cast<float>(x0);
  g.y0 = static_cast<float>(y0);
  g.line = static_cast<float>(line);
  g.box.left = static_cast<float>(x0 - 8.0 * s);
  g.box.right = static_cast<float>(x0 + 218.0 * s);
  g.box.top = static_cast<float>(y0 - 8.0 * sy);
  // The box runs from 8 scaled units left of x0 to 218 right of it, and from 8 units above y0 down
  // to 18 lines below it. That holds the title, the DJ line, rows from 2.6 lines down and hints at
  // 15.8 and 16.7 lines.
  g.box.bottom = static_cast<float>(y0 + 18.0 * line);
  return g;
}

size_t FormatMenuRow(int32_t row, const MenuRowValues& v, char* out, size_t size) {
  if (!out || size == 0) return 0;
  // Clamping to kMenuRowTextChars caps the text at 95 characters, however large the buffer.
  size = std::min(size, kMenuRowTextChars);
  int n = 0;
  switch (row) {
    case 0: n = std::snprintf(out, size, "Choose music file..."); break;
    case 1:
      n = std::snprintf(out, size, "Bounce, cars + cutscenes [%s]: %s", v.malibu ? "F4" : "F6", OnOff(v.enabled));
      break;
    case 2: n = std::snprintf(out, size, "Bikes, boats, aircraft: %s", OnOff(v.otherVehicles)); break;
    case 3: n = std::snprintf(out, size, "All people: %s", OnOff(v.allPeople)); break;
    case 4: n = std::snprintf(out, size, "Vegetation: %s", OnOff(v.vegetation)); break;
    case 5: n = std::snprintf(out, size, "Buildings: %s", OnOff(v.buildings)); break;
    case 6: n = std::snprintf(out, size, "Street objects: %s", OnOff(v.streetObjects)); break;
    case 7: n = std::snprintf(out, size, "Amplitude: - %.3f +", v.amplitude); break;
    case 8:
      n = v.djMode ? std::snprintf(out, size, "BPM: DJ clock")
                   : std::snprintf(out, size, "BPM: - %.0f +%s", v.bpm, v.beatMapInUse ? " (beat map)" : "");
      break;
    case 9:
      n = std::snprintf(out, size, "DJ mode: %s", !v.djMode ? "OFF" : v.djClockLive ? "ON (live)" : "ON (waiting)");
      break;
    case 10: {
      const FreeCameraMenuFlags& f = v.freeCamera;
      // The foot-only label applies when the camera is on, available and engaged, unless the
      // vehicle camera is both on and available. An unavailable or disengaged camera reads N/A.
      const bool footOnly = f.on && !f.unavailable && !f.disengaged && !(f.vehicleOn && !f.vehicleUnavailable);
      n = std::snprintf(out, size, "%s: %s", footOnly ? "Free camera, SA (foot only)" : "Free camera, SA style",
                        f.unavailable || f.disengaged ? "N/A" : OnOff(f.on));
      break;
    }
    case 11: n = std::snprintf(out, size, "Reload Quorlatine.ini"); break;
    case 12: n = std::snprintf(out, size, "Close"); break;
    default: out[0] = '\0'; return 0;
  }
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  // snprintf returns the untruncated length, so the result is clamped to what was actually
  // written. A negative result leaves an empty string.
  return std::min(static_cast<size_t>(n), size - 1);
}

size_t FormatMenuLine(int32_t row, bool selected, const MenuRowValues& v, char* out, size_t size) {
  if (!out || size == 0) return 0;
  char text[kMenuRowTextChars];
  FormatMenuRow(row, v, text, sizeof(text));
  // With a kMenuLineChars buffer, as DrawMenuPanel passes, a three-character marker plus at most
  // 95 row characters always fits.
  const int n = std::snprintf(out, size, "%s%s", selected ? "- " : "   ", text);
  return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

CRGBA DjAudioLineColour(int32_t state) {
  // State 3 gets one colour, states 1, 2 and 7 a second, and every other state a third.
  if (state == 3) return {140, 235, 150, 255};
  if (state == 1 || state == 2 || state == 7) return {255, 223, 110, 255};
  return {255, 130, 120, 255};
}

void DrawMenuPanel() {
  if (!Ui().PluginMenuState.open || !profiles::Verified().ActiveMenuBinding || game::IsGamePaused() ||
      IsGameMenuActive())
    return;
  game::SavedFontState saved;
  // If the font state cannot be saved, nothing is drawn, so the game's text settings are never
  // changed without being restored at the end.
  if (!saved.Save()) return;
  // The note about which font fields are kept is logged only once per run.
  if (!Ui().fontStateNoted) {
    Ui().fontStateNoted = true;
    core::WriteLogLine(
        "Menu panel: font state kept over its known fields only (CFont::Details 70 bytes, "
        "CFont::RenderState 21 bytes)");
  }

  int32_t width = 0, height = 0;
  const uintptr_t rs = game::Resolve(game::Sym::RsGlobal);
  // If RsGlobal cannot be read, width and height stay 0, and the geometry turns that into 640 x
  // 480.
  if (Readable(rs, sizeof(RsGlobalType))) {
    width = game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumWidth));
    height = game::ReadGame<int32_t>(rs + offsetof(RsGlobalType, maximumHeight));
  }
  const MenuPanelGeometry g = ComputeMenuPanelGeometry(width, height);
  const float s = g.s, sy = g.sy, x0 = g.x0, y0 = g.y0, line = g.line;

  game::sprite2d::DrawRect(g.box, CRGBA{18, 12, 28, 215});

  game::font::SetFontStyle(1);
  game::font::SetJustifyOff();
  game::font::SetRightJustifyOff();
  game::font::SetCentreOff();
  game::font::SetBackgroundOff();
  game::font::SetPropOn();
  game::font::SetWrapx(x0 + 218.0f * s);
  game::font::SetDropShadowPosition(1);
  game::font::SetDropColor(CRGBA{0, 0, 0, 220});

  char16_t text[kMenuLineChars];
  game::font::SetScale(0.3f * s, 0.55f * sy);
  game::font::SetColor(CRGBA{255, 135, 215, 255});
  Widen("QUORLATINE  (F11)", text, std::size(text));
  game::font::PrintString(x0, y0, text);

  game::font::SetScale(0.22f * s, 0.42f * sy);
  if (!beat::Beat().DjMode) {
    game::font::SetColor(CRGBA{200, 200, 210, 230});
    Widen("DJ audio: off (DJ mode off)", text, std::size(text));
  } else {
    // In DJ mode the line shows the receiver's audio status at this moment, coloured by its state
    // and converted from wide text to the game's 16-bit text.
    const uint64_t now = beat::NowMs();
    const beat::DjAudioStatus& audio = beat::GetDjClockReceiver().Audio();
    wchar_t status[kMenuRowTextChars];
    beat::FormatDjAudioStatus(audio, now, status, std::size(status));
    game::font::SetColor(DjAudioLineColour(beat::GetDjAudioState(audio, now)));
    ToGameWideText(status, text, kMenuRowTextChars);
  }
  game::font::PrintString(x0, y0 + 1.15f * line, text);

  const MenuRowValues values = CurrentRowValues();
  game::font::SetScale(0.27f * s, 0.5f * sy);
  for (int32_t i = 0; i < kMenuRowCount; ++i) {
    const bool selected = i == Ui().PluginMenuState.selectedRow;
    game::font::SetColor(selected ? CRGBA{255, 223, 110, 255} : CRGBA{230, 230, 235, 240});
    char narrow[kMenuLineChars];
    FormatMenuLine(i, selected, values, narrow, sizeof(narrow));
    Widen(narrow, text, std::size(text));
    // Rows start 2.6 lines below the title, leaving room for the DJ audio line at 1.15 lines.
    game::font::PrintString(x0, y0 + (static_cast<float>(i) + 2.6f) * line, text);
  }

  game::font::SetScale(0.23f * s, 0.44f * sy);
  game::font::SetColor(CRGBA{200, 200, 210, 230});
  Widen("Up/Down: select   Left/Right: change", text, std::size(text));
  game::font::PrintString(x0, y0 + 15.8f * line, text);
  Widen(values.malibu ? "F11: close   F10: beat mark   (walking paused)"
                      : "F11: close   F9: beat mark   (walking paused)",
        text, std::size(text));
  game::font::PrintString(x0, y0 + 16.7f * line, text);

  // DrawFonts flushes the queued text before the saved font state is put back.
  game::font::DrawFonts();
  saved.Restore();
}

}  // namespace ui
