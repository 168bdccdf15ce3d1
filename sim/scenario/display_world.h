#pragma once
// The game around the display features (1.0 EN): the screen size in
// RsGlobal, the view code that calls SetFOV and the five aspect calls in
// every drawing pass, RenderWare's video modes and the start of the engine,
// the settings save, the game window and the Direct3D device that the game
// creates a few frames in and resets later.
//
// Each game call runs through whatever code stands at its site now: the E8
// at an aspect site is followed to its target, a jump written over the entry
// of SetFOV, RwEngineSetSubSystem or SaveSettings is followed, and the
// untouched entries do what the stock game does. Plain C++ of the scenario
// world: it includes nothing of the project outside sim/scenario/.
//
//   display [game-widescreen] [cutscene]
//     game-widescreen   the game's own widescreen option is on
//     cutscene          a cutscene runs with the camera's letterbox from
//                       frame 60 to frame 89
//
// What the game does when:
//   before the start-up  the screen size, FOV 70, the engine's modes and the
//                        user's mode (the screen's) in the menu's two fields,
//                        the window: a visible pop-up over the whole screen
//   after the start-up   RwEngineSetSubSystem(0), then RsGlobal gets the
//                        size of the mode the game opened
//   every drawing pass   SetFOV(70), then the five aspect calls
//   frame 3              the device exists (its pointer is published)
//   frame 20             a full-screen Reset of the device (1920x1080)
//   frame 30             the game saves its settings
//   frame 40             the user has dragged the window to (100, 80), and
//                        another program gives it a sizing frame and makes
//                        it topmost
#include <cstdint>
#include <string>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class DisplayPiece : public Piece {
 public:
  DisplayPiece(World& world, const std::vector<std::string>& options);
  static const PieceKind& Kind();
  static const std::vector<FakeSpec>& Fakes();

  void Prepare() override;
  void Build() override;
  void BeforeEvents(uint64_t frame, float seconds) override;
  void Draw() override;
  void AfterFrame(uint64_t frame, float seconds) override;
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;

  // The game's calls into code the plug-in may have replaced, by the form
  // the game makes them in (the simulator picks their signatures by name).
  static const FakeSpec& AspectCall();
  static const FakeSpec& SetFovCall();
  static const FakeSpec& SetSubSystemCall();
  static const FakeSpec& DeviceRequestCall();
  static const FakeSpec& SaveSettingsCall();
  static const FakeSpec& ResetCall();

 private:
  struct Mode {
    int32_t width, height, depth, flags;
  };
  bool on_ = false;  // the game is 1.0 EN
  bool gameWidescreen_ = false;  // the game's own widescreen option is on
  bool cutscene_ = false;        // a letterboxed cutscene runs from frame 60 to 89
  std::vector<Mode> modes_;
  uint32_t instance_ = 0, list_ = 0;
  uint32_t device_ = 0, vtable_ = 0;
  uint32_t window_ = 0;
  // What the trace last showed of the view and the window.
  std::string view_, shape_;
  void SetScreen(int32_t width, int32_t height);
  void StartEngine();
  void ResetDevice();
  void SaveSettings();
  void ShowWindow();
};

}  // namespace scenario
