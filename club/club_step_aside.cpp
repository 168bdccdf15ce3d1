/*
 * Works out the step-aside as plain functions of positions, headings and hashed draws, so none of
 * it touches the game. Headings here use forward (-sin h, cos h) and right (cos h, sin h), so
 * heading 0 faces +y and right is +x.
 */
#include "club/club_step_aside.h"

#include <algorithm>
#include <cmath>

#include "club/club_room.h"
#include "club/crowd_hash.h"
#include "core/angles.h"

namespace club {

bool IsPlayerBumpingGuest(Vec3 player, float playerHeading, Vec3 guest, bool playerPushing) {
  // The negated comparison also turns away a height difference that is NaN.
  if (!playerPushing || !(std::fabs(player.z - guest.z) < 1.0f)) return false;
  const float dx = guest.x - player.x;
  const float dy = guest.y - player.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  // A guest under 1 mm away gives no direction to divide by, so it never counts as bumped.
  if (!(d >= 0.001f && d <= 0.8f)) return false;
  // The projection onto forward divided by the distance is the cosine of the angle: a guest 0.5 m
  // straight ahead gives 0.5 / 0.5 = 1, one square to the side gives 0.
  const float ahead = -core::Sine(playerHeading) * dx + core::Cosine(playerHeading) * dy;
  return ahead / d >= 0.64f;
}

std::vector<Vec2> BuildStepAsidePath(float playerX, float playerY, float playerHeading, float guestX, float guestY,
                                     float distance) {
  const float c = core::Cosine(playerHeading);
  const float s = core::Sine(playerHeading);
  const Vec2 forward{-s, c};
  const Vec2 right{c, s};
  // Side is +1 when the guest lies on the player's right or exactly on the line, so the first
  // directions push it further to that side.
  const float side = (guestX - playerX) * c + (guestY - playerY) * s >= 0.0f ? 1.0f : -1.0f;
  const Vec2 lateral{side * right.x, side * right.y};
  const Vec2 directions[] = {
      lateral,
      {lateral.x + 0.6f * forward.x, lateral.y + 0.6f * forward.y},
      {lateral.x - 0.35f * forward.x, lateral.y - 0.35f * forward.y},
      {-lateral.x, -lateral.y},
      {-lateral.x + 0.6f * forward.x, -lateral.y + 0.6f * forward.y},
  };
  std::vector<Vec2> candidates;
  for (const Vec2 d : directions) {
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // Each direction is normalised first, since the mixed ones are longer (lateral + 0.6 forward
    // has length about 1.17), so every candidate lies exactly distance from the guest.
    const Vec2 candidate{guestX + d.x / length * distance, guestY + d.y / length * distance};
    const float relX = candidate.x - playerX;
    const float relY = candidate.y - playerY;
    const bool ahead = forward.x * relX + forward.y * relY >= 0.0f;
    // Example: a guest straight ahead on the player's line with distance 0.5 puts the first spot
    // 0.5 m to the right, ahead and under 0.55 m off the line, so it is dropped.
    if (ahead && std::fabs(right.x * relX + right.y * relY) < 0.55f) continue;
    candidates.push_back(candidate);
  }
  return candidates;
}

bool IsStepAsideSpotOnFloor(const ClubFloorGrid& grid, Vec3 home, Vec3 guest, Vec3 candidate) {
  // 2.56 and 0.09 are 1.6 m and 0.3 m squared; a negative cell means no nearest cell exists.
  if (!IsInClubRoom(candidate) || core::HorizontalDistanceSquared(candidate, home) > 2.56f) return false;
  const int32_t cell = NearestFloorCell(grid, candidate);
  if (cell < 0) return false;
  const Vec3 floor = *FloorCellPoint(grid, cell);
  return core::HorizontalDistanceSquared(floor, candidate) <= 0.09f && std::fabs(floor.z - guest.z) < 0.35f;
}

bool IsStepAsideSpotClearOfOthers(Vec3 guest, Vec3 candidate, std::span<const StepAsideNeighbour> others) {
  for (const StepAsideNeighbour& other : others) {
    // Actors on another level (1.4 m or more apart in height, or NaN) are skipped; 0.4225 is 0.65
    // m squared.
    if (!(std::fabs(other.position.z - guest.z) < 1.4f)) continue;
    if (core::HorizontalDistanceSquared(candidate, other.position) < 0.4225f) return false;
    if (other.keepsHomeClear && core::HorizontalDistanceSquared(candidate, other.home) < 2.56f) return false;
  }
  return true;
}

float StepAsideFirstDistance(uint32_t stepCount, int32_t model) {
  // The last argument of MixHash3 differs per draw (2, 3, 4), so the three draws for one step and
  // model are not the same hash.
  return 0.5f + 0.5f * HashUnit(MixHash3(stepCount, static_cast<uint32_t>(model), 2));
}

uint32_t StepAsideSettleMs(uint32_t stepCount, int32_t model) {
  return static_cast<uint32_t>(650 + HashToRange(MixHash3(stepCount, static_cast<uint32_t>(model), 3), 0, 450));
}

uint32_t StepAsideReturnCheckMs(uint32_t stepCount, int32_t model) {
  return static_cast<uint32_t>(HashToRange(MixHash3(stepCount, static_cast<uint32_t>(model), 4), 7000, 12000));
}

float TurnTowardsPlayer(float heading, Vec3 guest, Vec3 player, float gameFrameStep) {
  const float wanted = core::Atan2(-(player.x - guest.x), player.y - guest.y);
  // A frame step of 1 (1/50 s) allows 0.06 rad, which is 3 rad/s; a negative step turns nothing.
  const float limit = std::max(gameFrameStep * 3.0f / 50.0f, 0.0f);
  // The remainder with 2π wraps the difference into [-π, π] for the short way round: wanted 3.0
  // from heading -3.0 gives 6.0 - 2π, about -0.28.
  const float turn = std::remainder(wanted - heading, 6.2831855f);
  // A position that is not a number would reach the ped's matrix.
  if (!std::isfinite(turn)) return heading;
  return heading + std::clamp(turn, -limit, limit);
}

}  // namespace club
