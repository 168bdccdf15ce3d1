/*
 * Gives the bytes the game's music volume setter must hold on each build, and plans one frame's
 * mute step from whether the setter was verified, the current mute state and the club or DJ wish.
 */
#include "beat/game_music_mute.h"

namespace beat {

std::array<uint8_t, kMusicVolumeSetterBytes> MusicVolumeSetterBytes(bool retail) {
  std::array<uint8_t, kMusicVolumeSetterBytes> b = {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24, 0x0C, 0x80, 0xFA, 0x7F,
                                                   0x89, 0x4C, 0x24, 0x04, 0x76, 0x02, 0xB2, 0x7F, 0x88, 0xD0,
                                                   0xB9, 0x20, 0xC7, 0x78, 0x00, 0x50, 0xE8, 0x31, 0xE6, 0xFF,
                                                   0xFF, 0x83, 0xC4, 0x08, 0xC2, 0x04, 0x00};
  if (retail) {
    // The object the setter forwards to lies elsewhere on 1.0 EN.
    b[21] = 0x18;
    b[22] = 0xD7;
  }
  return b;
}

GameMusicMuteStep PlanGameMusicMute(bool verified, bool muted, bool want, uint8_t menuPreference) {
  GameMusicMuteStep step;
  step.muted = muted;
  // Unverified, or neither wanting the mute nor muted: no call is planned, and the mute state is
  // kept as it was.
  if (!verified || (!want && !muted)) return step;
  // For example, a menu preference of 200 restores at 127, and a wish to mute gives 0.
  step.volume = want ? uint8_t{0} : (menuPreference > 127 ? uint8_t{127} : menuPreference);
  step.muted = want;
  // Only a change of state logs, so the setter call repeated each frame while muted logs once.
  if (step.muted != muted)
    step.logLine = want ? "Club/DJ: GTA music muted; SFX unchanged" : "GTA music restored to menu preference";
  return step;
}

}  // namespace beat
