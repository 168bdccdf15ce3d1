#pragma once
// The game around the display features in the synthetic game: the screen
// size in RsGlobal, the stock CalculateAspectRatio, and the game's own calls
// of the aspect sites and SetFOV played through whatever code the sites hold.
#include <cstdint>
#include <vector>

#include "display/bordered_window.h"
#include "game/d3d8.h"
#include "sim/synthetic_game.h"

namespace sim {

// Writes the screen size into RsGlobal.maximumWidth/Height (1.0 EN).
void SetScreenSize(SyntheticGame& game, int32_t width, int32_t height);

// The stock CalculateAspectRatio at its 1.0 EN address: 16:9 when the game's
// own widescreen option is on, else 4:3, stored to ms_fAspectRatio too.
// Answers stockAspectOverride instead when it is not 0 (tests tell the stock
// result from the plug-in's by it).
struct StockAspectFake {
  float override = 0.0f;
  uint32_t calls = 0;
};
void RegisterStockCalculateAspectRatio(SyntheticGame& game, StockAspectFake& fake);

// The game's call at aspect site i (0..4 of the widescreen table): the E8
// there is followed to its target, stock or replaced.
float CallAspectSite(SyntheticGame& game, uint32_t site);
// CDraw::SetFOV(fov) as the game calls it: through the jump written over its
// entry, or the stock body (store to ms_fFOV) while it is untouched.
void CallSetFov(SyntheticGame& game, float fov);
// One drawing pass of the game: SetFOV(fov), then the five aspect calls.
void DrawViewPass(SyntheticGame& game, float fov);

// ---- RenderWare's video modes and the settings save ----

// The engine behind RwEngineSetSubSystem and the game's settings save: fakes
// of the device request (0x642940), the mode count (0x642B40), the mode
// query (0x642B70), the game's mode list (0x601880) and SaveSettings' first
// callee (0x48E020), recording what they were given.
struct FakeEngine {
  std::vector<display::VideoModeInfo> modes;
  std::vector<bool> listed;         // the game's list offers mode i (missing: offered)
  bool noList = false;              // the game's list function answers null
  std::vector<int32_t> unreadable;  // mode queries that fail
  uint32_t deviceResult = 1;
  uint32_t instance = 0;  // the engine instance pointer (0x7870C0) is set to it when not 0

  struct Request {
    uint32_t device;
    int32_t request;
    void* a;
    void* b;
    int32_t index;
  };
  std::vector<Request> requests;
  std::vector<int32_t> queried;  // mode indices asked for, in order
  uint32_t countCalls = 0;
  uint32_t listCalls = 0;
  // SaveSettings' callee: the menu object it got and the two video-mode
  // fields as it found them.
  struct Save {
    void* menu;
    int32_t menuMode;
    int32_t savedMode;
  };
  std::vector<Save> saves;
};
void RegisterFakeEngine(SyntheticGame& game, FakeEngine& engine);

// The mode list of the simulator's engine: windowed, 1280x720, 1600x900 and
// 1920x1080, all 32 bits.
std::vector<display::VideoModeInfo> SimVideoModes();

// A call through the jump at an entry the plug-in rewrote (E9); aborts when
// the entry holds no jump.
uint32_t JumpTargetOf(SyntheticGame& game, uint32_t entry);
// RwEngineSetSubSystem(index) as the game calls it: through the plug-in's
// wrap, or the stock call of the device request while the entry is stock.
int32_t CallRwEngineSetSubSystem(SyntheticGame& game, int32_t index);
// SaveSettings on the menu object as the game calls it: through the wrap
// (whose trampoline is run as the game would run it), or the stock call.
void CallSaveSettings(SyntheticGame& game, void* menu);

// ---- the Direct3D device and the game window ----

// A Direct3D 8 device below 4 GB whose vtable (15 slots) holds fakes of
// GetDisplayMode (slot 8) and Reset (slot 14); the other slots hold the
// address of a do-nothing fake. Made unpublished: the game's device pointer
// (0x7897A8) stays null until PublishDevice.
struct FakeDevice {
  uint32_t device = 0;
  uint32_t vtable = 0;
  uint32_t getDisplayMode = 0;
  uint32_t reset = 0;
  uint32_t displayFormat = 22;  // X8R8G8B8
  int32_t displayResult = 0;    // negative: the query fails
  int32_t resetResult = 0;
  uint32_t getDisplayModeCalls = 0;
  std::vector<game::d3d8::PresentParameters> resets;  // what Reset was given
  std::vector<uint32_t> resetDevices;
};
void MakeFakeDevice(SyntheticGame& game, FakeDevice& device);
void PublishDevice(SyntheticGame& game, const FakeDevice& device);

// The game's Reset call at 0x65D860 as the processor runs its bytes: the
// presentation parameters at 0xA0FD04 get `parameters`, the device comes
// from 0x7897A8 and slot 14 of its vtable is called. Aborts when the bytes
// are not that call.
int32_t CallGameReset(SyntheticGame& game, const game::d3d8::PresentParameters& parameters);

// Full-screen parameters of a back buffer of that size.
game::d3d8::PresentParameters FullScreenParameters(uint32_t width, uint32_t height);

// The game window: RsGlobal's platform record (RsGlobal + 0x1C) points at a
// record whose first field is the handle.
void SetGameWindowHandle(SyntheticGame& game, uint32_t handle);

}  // namespace sim
