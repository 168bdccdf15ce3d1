#pragma once
// The join fade: hides the half-streamed scene while the player arrives in
// the club under the multiplayer client on 1.0 EN. The update reads the
// settings once, checks the game code it calls, steps the timeline with a
// snapshot of the player and asks the game for scene passes; the HUD draw
// notices jumps between updates and draws the black and the arrival card.
#include <string>

#include "club/join_fade_timeline.h"
#include "core/frame_context.h"

namespace club {

// Once per game-process frame, after the club chatter.
void UpdateJoinFade(const core::FrameContext& frame);

// drawHudEvent, "after" list, after DrawMenuPanel: the join fade.
void OnDrawJoinFade();

// While the fade holds the arrival (it has run, is switched on and holds or
// loads), the crowd's peds are created without spacing.
bool JoinFadeWantsUnspacedCreation();

// The player as the timeline sees it now; the collision and crowd figures
// only while a hold waits for them.
PlayerSnapshot SnapshotPlayerState();
// Whether the game has the collision around (x, y) in memory; true when the
// game's test could not be verified (the fade cannot tell).
bool IsCollisionStoreLoadedAt(float x, float y);
// Whether the game's collision test matched its first bytes, checked once a
// run by whichever asks first (the fade's own check or the floor survey);
// without it IsCollisionStoreLoadedAt cannot tell.
bool IsCollisionTestVerified();
// One full or light scene pass around the snapshot's position; nothing when
// the streaming code did not verify.
void RequestScenePass(bool full, const PlayerSnapshot& snapshot);
// Checks the game code the fade calls, once a run, and logs the verdicts:
// true when the scene passes may call the game.
bool VerifyJoinFadeTargets();
// "pos=... area=... currArea=... in_club=... dist_door=..." for the log.
std::string FormatClubPosition(const PlayerSnapshot& snapshot);

}  // namespace club
