#pragma once
// The beat clock's share of each drawn frame: the game music mute, the DJ
// clock's poll with its reports and status file, the music tool's background
// check and the music reload after a configuration load.
#include <cstdint>

namespace beat {

// Finds and checks the game's music volume setter on the first call, then
// mutes or restores the game's music as the settings want.
void UpdateGameMusicMute();
// malibuKeys: the help texts name the malibu layout's keys.
void UpdateDjClock(uint64_t now, bool malibuKeys);
void UpdateMusicTool();
void ReloadMusic();

}  // namespace beat
