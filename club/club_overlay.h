#pragma once
// Drawing event, "after" list: the club overlay, two lines of status and key
// help at the top of the screen while the player is in the club, and the
// dance labels over the club's peds.
#include <cstdint>

namespace club {

// The overlay's 640 x 448 virtual screen on the game's screen: x * s +
// xOffset, y * v.
struct ClubOverlayMetrics {
  float s = 1.0f;
  float v = 1.0f;
  float xOffset = 0.0f;
};
// From the screen size; a size below 1 counts as 640 x 480.
ClubOverlayMetrics ComputeClubOverlayMetrics(float width, float height);

// What a guest in a choreography is shown doing, by the game animation it
// plays.
const char16_t* BehaviourLabel(int32_t anim);

void OnDrawClubOverlay();

}  // namespace club
