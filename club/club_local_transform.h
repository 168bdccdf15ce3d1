#pragma once
// The club room stands at 45 degrees to the world axes. Its own coordinates
// (u towards world north-east, v towards world south-east, from the room's
// centre) are the club-local coordinates in which the crowd layout is written, the room box
// is bounded and the excluded floor zones are drawn. Both directions are
// computed in single precision in the order written here, so that a cell or a
// layout spot lands on the same side of a bound in every build.
#include "club/club_vec.h"

namespace club {

// The room centre in world metres and cos 45 degrees.
inline constexpr float kClubCentreX = 471.5617f;
inline constexpr float kClubCentreY = -70.909485f;
inline constexpr float kClubAxis = 0.70710677f;

struct ClubLocalPoint {
  float u = 0.0f;
  float v = 0.0f;
};

// World (x, y) to club-local (u, v); heights are shared by both systems.
constexpr ClubLocalPoint WorldToClubLocal(float x, float y) {
  const float dx = x - kClubCentreX;
  const float dy = y - kClubCentreY;
  return {(dx + dy) * kClubAxis, (dx - dy) * kClubAxis};
}

// Club-local (u, v) back to world (x, y).
constexpr Vec2 ClubLocalToWorld(float u, float v) {
  return {(u + v) * kClubAxis + kClubCentreX, (u - v) * kClubAxis + kClubCentreY};
}

}  // namespace club
