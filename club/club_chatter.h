#pragma once
// The club's chatter and shouts, once per game-process frame, right after the crowd.

namespace club {

void UpdateClubChatter();

}  // namespace club
