#pragma once
// Building groups and the club's stage room group, refreshed from the game-process frame after the deferred ground traces.
void UpdateClubRoomGroup();
