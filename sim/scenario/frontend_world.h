#pragma once
// The game's front end around the plug-in (scenario keyword `frontend`, 1.0
// EN and Steam): what the game keeps beside its scenes and the plug-in reads
// or calls.
// - The front-end menu's music volume preference (72) and its active byte,
//   the game's two pause flags and its replay mode, all clear at the start.
// - The music master volume setter as the game holds its code, and the
//   game's audio object it is called on; its calls show in the trace with
//   the volume, its one byte.
// - The font state the game's HUD leaves behind (CFont::Details and
//   CFont::RenderState, made-up values over the parts the plug-in knows),
//   set again before every frame. The font calls that write it in the game
//   write it here too (CFont::SetColor the colour at Details+0,
//   CFont::SetDropColor the drop colour at Details+0x42, CFont::PrintString
//   RenderState+0x14); after the HUD of a frame that drew text the trace
//   says, when it changes, whether the state is the one the game left.
// - The game's pad: while the scenario holds Esc (key 0x1B, or a tap for its
//   frame) the Esc field of CPad::TempKeyState (+0x218) reads 255. The game
//   acts on the press after the frame's events, unless the field was
//   cleared by then: its pause menu opens (the menu's active byte and the
//   user pause set), or closes when it is open.
// With the option `replay`: from frame 120 to 149 the game plays back a
// replay (the replay mode 1 with the code pause set, which holds nothing),
// and from 150 to 179 its code pause alone holds the game.
// Plain C++ of the scenario world: it includes nothing of the project
// outside sim/scenario/.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/scenario/world.h"

namespace scenario {

class FrontendPiece : public Piece {
 public:
  FrontendPiece(World& world, const std::vector<std::string>& options);
  static const PieceKind& Kind();
  static const std::vector<FakeSpec>& Fakes();

  void Prepare() override;
  void BeforeEvents(uint64_t frame, float seconds) override;
  void AfterFrame(uint64_t frame, float seconds) override;
  uint32_t Answer(int local, uintptr_t self, const uintptr_t* args) override;
  bool AnswerShared(std::string_view name, uintptr_t self, const uintptr_t* args, uint32_t& result) override;

 private:
  void SetByte(uint32_t at, uint8_t value);
  void SetFontState();
  std::string FontStateChange() const;
  void TogglePauseMenu();

  bool replay_ = false;
  uint32_t menu_ = 0, details_ = 0, renderState_ = 0, escField_ = 0;
  size_t nextInput_ = 0;
  bool escHeld_ = false, escPressed_ = false, escBefore_ = false;
  bool pauseMenu_ = false;
  int fontCalls_ = 0;
  std::string fontNote_;
};

}  // namespace scenario
