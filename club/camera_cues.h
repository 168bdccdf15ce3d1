#pragma once
// The club camera cues, scheduled once per drawn frame on the beat: position
// is the beat-map position while a track with a usable beat map plays, else
// BeatCount; valid while music plays or the DJ clock is live.

namespace club {

void ScheduleCameraCue(double beatPosition, bool valid);

}  // namespace club
