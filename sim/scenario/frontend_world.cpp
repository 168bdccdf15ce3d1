#include "sim/scenario/frontend_world.h"

#include <cstdio>
#include <cstring>

#include "sim/scenario/memory.h"

namespace scenario {
namespace {

// The game's data the piece lays out or reads, by the address table's names.
const char* const kAudioObject = "game audio object";
const char* const kFontDetails = "CFont::Details";
const char* const kFontRenderState = "CFont::RenderState";
const char* const kPadKeys = "CPad::TempKeyState";
const char* const kUserPause = "CTimer::m_UserPause";
const char* const kCodePause = "CTimer::m_CodePause";
const char* const kReplayMode = "CReplay::Mode";
const char* const kMenuActive = "FrontEndMenuManager.m_bMenuActive";
const char* const kSetter = "music volume setter";

// FrontEndMenuManager: its music volume preference and its active byte.
constexpr uint32_t kMenuMusicVolume = 0x2A, kMenuActiveByte = 0x38;
constexpr uint8_t kMusicPreference = 72;
// CPad::TempKeyState: the Esc key's 16-bit field, and what a held key reads.
constexpr uint32_t kEscField = 0x218;
constexpr uint16_t kKeyDown = 255;
constexpr int32_t kEscKey = 0x1B;
// CFont::Details: the colour and the drop colour; CFont::RenderState: the
// byte CFont::PrintString writes. The plug-in knows the first 70 bytes of
// the one and the first 21 of the other.
constexpr uint32_t kDetailsColour = 0x00, kDetailsDropColour = 0x42, kRenderStatePrinted = 0x14;
constexpr uint32_t kDetailsKnown = 70, kRenderStateKnown = 21;
// The replay, then the code pause alone.
constexpr uint64_t kReplayFrom = 120, kCodePauseFrom = 150, kCodePauseUntil = 180;

// The game's setter, its first 37 bytes (Steam; 1.0 EN forwards to an
// object elsewhere, bytes 21 and 22).
constexpr uint8_t kSetterCode[37] = {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24, 0x0C, 0x80, 0xFA, 0x7F, 0x89, 0x4C, 0x24,
                                     0x04, 0x76, 0x02, 0xB2, 0x7F, 0x88, 0xD0, 0xB9, 0x20, 0xC7, 0x78, 0x00, 0x50,
                                     0xE8, 0x31, 0xE6, 0xFF, 0xFF, 0x83, 0xC4, 0x08, 0xC2, 0x04, 0x00};
constexpr uint8_t kSetterObject10En[2] = {0x18, 0xD7};

// What the game's HUD leaves in the font state: made-up values.
uint8_t DetailsByte(uint32_t i) { return static_cast<uint8_t>(0x40 + i); }
uint8_t RenderStateByte(uint32_t i) { return static_cast<uint8_t>(0x90 + i); }

std::vector<std::string> Options() { return {"replay"}; }
std::vector<std::string> Data() {
  return {kAudioObject, kFontDetails, kFontRenderState, kPadKeys, kUserPause, kCodePause, kReplayMode, kMenuActive};
}
Piece* Make(World& world, const std::vector<std::string>& options) { return new FrontendPiece(world, options); }

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%02X", v);
  return b;
}

}  // namespace

const PieceKind& FrontendPiece::Kind() {
  static const PieceKind kind{"frontend", Options, Fakes, Make, "", Data};
  return kind;
}

const std::vector<FakeSpec>& FrontendPiece::Fakes() {
  static const std::vector<FakeSpec> fakes = {
      {kSetter, true, "y", 'v'},
  };
  return fakes;
}

FrontendPiece::FrontendPiece(World& world, const std::vector<std::string>& options) : Piece(world) {
  for (const std::string& o : options) replay_ = replay_ || o == "replay";
}

void FrontendPiece::SetByte(uint32_t at, uint8_t value) {
  if (at) world_.host().WriteImage(at, &value, 1);
}

void FrontendPiece::Prepare() {
  menu_ = world_.AddressOf("data.FrontEndMenuManager");
  details_ = world_.DataAddress(kFontDetails);
  renderState_ = world_.DataAddress(kFontRenderState);
  escField_ = world_.DataAddress(kPadKeys) ? world_.DataAddress(kPadKeys) + kEscField : 0;
  if (const uint32_t setter = world_.AddressOf(kSetter)) {
    uint8_t code[sizeof kSetterCode];
    std::memcpy(code, kSetterCode, sizeof code);
    if (world_.scenario().build != Build::Steam) std::memcpy(code + 21, kSetterObject10En, 2);
    world_.host().WriteImage(setter, code, sizeof code);
  }
  if (menu_) {
    SetByte(menu_ + kMenuMusicVolume, kMusicPreference);
    world_.Name(menu_ + kMenuActiveByte, kMenuActive);
  }
  SetFontState();
}

void FrontendPiece::SetFontState() {
  if (!details_ || !renderState_) return;
  uint8_t details[kDetailsKnown], state[kRenderStateKnown];
  for (uint32_t i = 0; i < kDetailsKnown; ++i) details[i] = DetailsByte(i);
  for (uint32_t i = 0; i < kRenderStateKnown; ++i) state[i] = RenderStateByte(i);
  world_.host().WriteImage(details_, details, sizeof details);
  world_.host().WriteImage(renderState_, state, sizeof state);
}

// The first byte of the font state that is not what the game left; empty
// when it all is.
std::string FrontendPiece::FontStateChange() const {
  for (uint32_t i = 0; i < kDetailsKnown; ++i)
    if (Get<uint8_t>(details_ + i) != DetailsByte(i)) return "CFont::Details+" + Hex(i) + " changed";
  for (uint32_t i = 0; i < kRenderStateKnown; ++i)
    if (Get<uint8_t>(renderState_ + i) != RenderStateByte(i)) return "CFont::RenderState+" + Hex(i) + " changed";
  return "";
}

void FrontendPiece::BeforeEvents(uint64_t frame, float) {
  const std::vector<Input>& inputs = world_.scenario().inputs;
  escPressed_ = false;
  for (; nextInput_ < inputs.size() && inputs[nextInput_].frame <= frame; ++nextInput_) {
    const Input& in = inputs[nextInput_];
    if (in.key != kEscKey) continue;
    if (in.kind == InputKind::KeyDown || in.kind == InputKind::KeyTap) escPressed_ = !escHeld_;
    if (in.kind == InputKind::KeyDown) escHeld_ = true;
    if (in.kind == InputKind::KeyUp) escHeld_ = false;
  }
  if (escField_) {
    const uint16_t esc = escHeld_ || escPressed_ ? kKeyDown : 0;
    world_.host().WriteImage(escField_, &esc, 2);
  }
  if (replay_ && (frame == kReplayFrom || frame == kCodePauseFrom || frame == kCodePauseUntil)) {
    const bool replaying = frame == kReplayFrom, paused = frame != kCodePauseUntil;
    SetByte(world_.DataAddress(kReplayMode), replaying ? 1 : 0);
    SetByte(world_.DataAddress(kCodePause), paused ? 1 : 0);
    world_.Note(replaying ? "frontend: a replay plays back (code pause set)"
                : paused  ? "frontend: the replay ends; the game's code pause holds it"
                          : "frontend: the code pause ends");
  }
  SetFontState();
  fontCalls_ = 0;
}

void FrontendPiece::TogglePauseMenu() {
  pauseMenu_ = !pauseMenu_;
  if (menu_) SetByte(menu_ + kMenuActiveByte, pauseMenu_ ? 1 : 0);
  SetByte(world_.DataAddress(kUserPause), pauseMenu_ ? 1 : 0);
  world_.Note(pauseMenu_ ? "frontend: Esc opens the game's pause menu" : "frontend: Esc closes the game's pause menu");
}

void FrontendPiece::AfterFrame(uint64_t, float) {
  // The game's own look at its pad, after the plug-in's step before it.
  const bool esc = escField_ && Get<uint16_t>(escField_) != 0;
  if (esc && !escBefore_) TogglePauseMenu();
  if (escPressed_ && !esc) world_.Note("frontend: the game's Esc field was cleared; no pause menu");
  escBefore_ = esc;
  if (fontCalls_ == 0 || !details_ || !renderState_) return;
  const std::string change = FontStateChange();
  const std::string note =
      "frontend: the font state after the HUD: " + (change.empty() ? std::string("as the game left it") : change);
  if (note == fontNote_) return;
  fontNote_ = note;
  world_.Note(note);
}

uint32_t FrontendPiece::Answer(int, uintptr_t, const uintptr_t*) { return 0; }

// The game's font calls write the font state as they do in the game; the
// stock answers stand.
bool FrontendPiece::AnswerShared(std::string_view name, uintptr_t, const uintptr_t* args, uint32_t&) {
  if (!details_ || !renderState_) return false;
  const auto colour = [&](uint32_t at) {
    if (args[0]) std::memcpy(P(details_ + at), P(args[0]), 4);
  };
  if (name == "CFont::SetColor") {
    colour(kDetailsColour);
  } else if (name == "CFont::SetDropColor") {
    colour(kDetailsDropColour);
  } else if (name == "CFont::PrintString") {
    Put<uint8_t>(renderState_ + kRenderStatePrinted, 0);
  } else {
    return false;
  }
  ++fontCalls_;
  return false;
}

}  // namespace scenario
