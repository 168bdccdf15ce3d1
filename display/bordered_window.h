#pragma once
// The bordered window (1.0 EN, under WndMode): at load, when wndmode.ini asks
// for a window with a border, the game's RenderWare device set-up and its
// settings save are wrapped, so that this run opens an exclusive mode of the
// configured client size while gta_vc.set keeps the user's own mode.
//
// All of it runs before the plug-in object exists (from a static
// initialiser of the DLL), so its state is one constinit record of plain
// values outside the plug-in object, and nothing is logged at load: the
// first drawn frame reports the status texts.
#include <cstdint>
#include <string>

#include "game/game_addr.h"

namespace display {

// A video mode as the engine reports it; flag bit 0 = exclusive full screen.
struct VideoModeInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t flags = 0;
};

enum WindowAnchor : int32_t {
  kAnchorCentre = 0,
  kAnchorTopRight,
  kAnchorTopLeft,
  kAnchorBottomRight,
  kAnchorBottomLeft
};

constexpr size_t kStatusCapacity = 200;
constexpr uint32_t kTrampolineBlockSize = 32;
constexpr uint32_t kTrampolineLength = 14;

struct BorderedWindowState {
  int32_t windowWidth = 1600;
  int32_t windowHeight = 900;
  int32_t windowAnchor = kAnchorCentre;
  char borderedWindowStatus[kStatusCapacity] = {};
  char videoModeStatus[kStatusCapacity] = {};
  bool installed = false;         // both wraps in place
  bool modeSelectionRan = false;  // SelectVideoMode has run (or is running)
  bool videoModeSubstituted = false;
  int32_t userModeIndex = 0;
  VideoModeInfo userMode;
  int32_t chosenModeIndex = 0;
  VideoModeInfo chosenMode;
  int32_t menuPrefsRestored = 0;  // first menu field put back
  uintptr_t trampoline = 0;       // SaveSettings' first 9 bytes and a jump back
};

// The one record, written at load and by the game's calls.
BorderedWindowState& BorderedWindow();

// The 29 stock bytes of RwEngineSetSubSystem and the 9 of SaveSettings.
inline constexpr uint8_t kStockRwEngineSetSubSystem[29] = {0x8B, 0x44, 0x24, 0x04, 0x8B, 0x0D, 0xC0, 0x70, 0x78, 0x00,
                                                           0x50, 0x6A, 0x00, 0x6A, 0x00, 0x83, 0xC1, 0x10, 0x6A, 0x10,
                                                           0x51, 0xE8, 0x16, 0xFE, 0xFF, 0xFF, 0x83, 0xC4, 0x14};
inline constexpr uint8_t kStockSaveSettings[9] = {0x53, 0x55, 0x89, 0xCB, 0xE8, 0xE7, 0xDD, 0xFF, 0xFF};

// WndMode makes the game windowed: wndmode.ini beside the game executable
// with UseWindowMode not 0. Otherwise false and the reason.
bool DetectWindowMode(std::string& reason);
// ... and with a border (Border not 0).
bool ReadWndmodeBorder(std::string& reason);
// The wanted client size's range; outside it the default 1600x900 holds.
bool WindowSizeAllowed(int32_t width, int32_t height);
// "topright", "topleft", "bottomright", "bottomleft" exactly; else centre.
int32_t ParseWindowAnchor(const std::wstring& text);

// The load-time install; from the DLL's static initialiser, once.
void InstallBorderedWindow();

// What replaces RwEngineSetSubSystem (cdecl, as the game calls it).
int32_t QL_CDECL RwEngineSetSubSystemHook(int32_t index);
// The video-mode substitution, once, after the first successful device request.
void SelectVideoMode();
// Each menu video-mode field that holds the chosen mode gets the user's mode
// back (the first field counted); nothing without a substitution.
void RestoreMenuVideoModes();

// The code address the jump at SaveSettings reaches.
game::GameAddr SaveSettingsHookAddress();
game::GameAddr RwEngineSetSubSystemHookAddress();

}  // namespace display
