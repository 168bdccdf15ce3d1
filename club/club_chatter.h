#pragma once
// The club's chatter and shouts, once per game-process frame, right after the crowd.
void UpdateClubChatter();
