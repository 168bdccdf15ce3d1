#pragma once
// Muting the game's own music (the radio and the score) under the club or
// the DJ, through the game's music master volume setter; sound effects stay.
#include <array>
#include <cstdint>
#include <optional>

namespace beat {

// The setter, its audio object and the menu's music volume preference, per
// build (1.0 EN, Steam), before rebasing.
constexpr uint32_t kMenuMusicVolumeOffset = 0x2A;  // of FrontEndMenuManager
constexpr size_t kMusicVolumeSetterBytes = 37;

// The setter's first 37 bytes on the build; only a setter that holds them is
// ever called.
std::array<uint8_t, kMusicVolumeSetterBytes> MusicVolumeSetterBytes(bool retail);

// What the mute step of one frame does.
struct GameMusicMuteStep {
  std::optional<uint8_t> volume;  // the setter's argument this frame, if it is called
  bool muted = false;             // the mute state afterwards
  const char* logLine = nullptr;  // on a change of state
};
// want: the club or DJ mode wants the music off. While muting the setter is
// called every frame (the game sets its volume back on its own); the restore
// is one call with the menu's preference capped at 127.
GameMusicMuteStep PlanGameMusicMute(bool verified, bool muted, bool want, uint8_t menuPreference);

}  // namespace beat
