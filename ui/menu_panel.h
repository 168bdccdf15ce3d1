#pragma once
// drawHudEvent, "after" list: the in-game menu panel, drawn through the
// game's own font and rectangle functions of the verified menu binding.
#include <cstddef>
#include <cstdint>

#include "beat/bounce_settings.h"
#include "game/hud.h"
#include "ui/free_camera_menu.h"

namespace ui {

void DrawMenuPanel();

// Where the panel goes on a screen of the given size (0 or less: 640 x 480).
struct MenuPanelGeometry {
  float s = 1.0f;   // min(W/640, H/480)
  float sy = 1.0f;  // H/448
  float x0 = 0.0f;
  float y0 = 0.0f;
  float line = 0.0f;
  CRect box{};
};
MenuPanelGeometry ComputeMenuPanelGeometry(int32_t width, int32_t height);

// What the rows show.
struct MenuRowValues {
  bool malibu = false;
  bool enabled = false, otherVehicles = false, allPeople = false;
  bool vegetation = false, buildings = false, streetObjects = false;
  double amplitude = 0.0;
  double bpm = 0.0;
  bool beatMapInUse = false;  // MusicUseBeatMap on and at least 2 beats
  bool djMode = false;
  bool djClockLive = false;
  FreeCameraMenuFlags freeCamera;
};
// The switches, depth and tempo of these bounce settings; the rest as it
// stands.
MenuRowValues WithBounceSettings(MenuRowValues v, const beat::BounceSettings& b);
constexpr size_t kMenuRowTextChars = 96;
constexpr size_t kMenuLineChars = 104;  // a row with its marker
// The row's text, at most 95 characters and terminated; returns its length.
size_t FormatMenuRow(int32_t row, const MenuRowValues& v, char* out, size_t size);
// The marker ("- " or three blanks) and the row text.
size_t FormatMenuLine(int32_t row, bool selected, const MenuRowValues& v, char* out, size_t size);

// The DJ audio line's colour for a DJ audio state.
CRGBA DjAudioLineColour(int32_t state);

}  // namespace ui
