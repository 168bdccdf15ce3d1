#pragma once
// The drawing event's "before" handler, run once per drawn frame: the one
// writer of the beat (BeatPhase and BeatCount) and the frame's upkeep around
// it: first-run diagnostics, the frame counter, the restore pass, the game
// music mute, the DJ clock and its status file, the music tool and the music
// reload, the hotkeys, the menu keys and the beat mark.
#include <cstdint>

namespace app {

void OnDrawingFrame();

// The beat mark of the F9 (classic) or F10 (malibu) key: the squash beat
// falls on the press, and the alignment is saved.
void PerformBeatMark(uint64_t nowMs, bool playing, double positionMs);

}  // namespace app
