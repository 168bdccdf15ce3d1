#include "club/join_fade.h"

namespace club {

// The join fade arrives with the club; until then nothing is tracked or drawn.
void UpdateJoinFade(const core::FrameContext&) {}
void OnDrawJoinFade() {}
bool JoinFadeWantsUnspacedCreation() { return false; }

}  // namespace club
