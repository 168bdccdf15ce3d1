/*
 * Planar geometry without state. ComputeLaneFrame turns another vehicle's position into ahead and
 * right offsets along the reference heading, or along the mean heading for cars going the same
 * way. IsInFollowCorridor tests those offsets for the lane ahead. FollowSpeedCap turns a gap into
 * a speed limit.
 */
#include "city/lane_geometry.h"

#include <algorithm>
#include <cmath>

namespace city {

PlanarAxis ForwardUnitXY(const CEntity* entity) {
  // Forward is taken from the x and y of placement.up.
  const float x = entity->placement.up.x, y = entity->placement.up.y;
  const float length = std::sqrt(x * x + y * y);
  if (!std::isfinite(length) || length <= 0.001f) return {0.0f, 1.0f};
  return {x / length, y / length};
}

LaneFrame ComputeLaneFrame(float refX, float refY, float refHeadingX, float refHeadingY, float refSpeed, float otherX,
                           float otherY, float otherHeadingX, float otherHeadingY, float otherSpeed) {
  LaneFrame frame;
  const float lengthA = std::sqrt(refHeadingX * refHeadingX + refHeadingY * refHeadingY);
  const float lengthB = std::sqrt(otherHeadingX * otherHeadingX + otherHeadingY * otherHeadingY);
  if (!std::isfinite(lengthA) || lengthA < 0.001f || !std::isfinite(lengthB) || lengthB < 0.001f ||
      !std::isfinite(refSpeed) || !std::isfinite(otherSpeed))
    return frame;
  const float ax = refHeadingX / lengthA, ay = refHeadingY / lengthA;
  const float bx = otherHeadingX / lengthB, by = otherHeadingY / lengthB;
  frame.referenceSpeed = refSpeed;
  frame.otherSpeed = otherSpeed;
  frame.headingDot = ax * bx + ay * by;
  float ux = ax, uy = ay;
  if (frame.headingDot > 0.0f) {
    // Two cars heading the same way are measured along their mean heading,
    // so a curve between them does not read as a sideways offset.
    const float sx = ax + bx, sy = ay + by;
    const float sum = std::sqrt(sx * sx + sy * sy);
    if (sum > 0.001f) {
      ux = sx / sum;
      uy = sy / sum;
    }
  }
  const float dx = otherX - refX, dy = otherY - refY;
  frame.ahead = ux * dx + uy * dy;
  // Lateral is positive to the right. With heading (0, 1) and the other car 1 m toward +x, lateral
  // is 1.
  frame.lateral = uy * dx - ux * dy;
  // The other car's speed counts only along the reference heading. Same way at 10 and 8 gives 2;
  // head-on at 10 and 8 gives 18.
  frame.closingSpeed = refSpeed - frame.headingDot * otherSpeed;
  frame.valid = std::isfinite(frame.ahead) && std::isfinite(frame.lateral) && std::isfinite(frame.headingDot);
  return frame;
}

float FollowSpeedCap(float gap, float leaderSpeed) {
  if (!std::isfinite(gap)) return 0.0f;
  const float v = std::isfinite(leaderSpeed) && leaderSpeed > 0.0f ? leaderSpeed : 0.0f;
  const float g = gap - 3.0f;
  if (g <= 0.0f) return 0.0f;
  float cap = std::sqrt(v * v + 8.0f * g);
  // For example, with a leader at 10 m/s and a gap of 10 m, g = 7 and sqrt(100 + 56) ≈ 12.5. Since
  // 10 < 12, the cap drops to 7 × 10 / 9 ≈ 7.8. A stopped leader 5 m away gives a cap of 4.
  if (gap < 0.9f * v + 3.0f) cap = std::min(cap, g * v / std::max(0.9f * v, 0.1f));
  return cap;
}

bool IsInFollowCorridor(float ahead, float lateral, float headingDot, float halfWidth) {
  const float w = std::isfinite(halfWidth) ? halfWidth : 1.1f;
  // A non-finite half width falls back to 1.1, giving a lane of |lateral| < 2.2. A dot of -0.5 or
  // less, meaning headings 120° or more apart, never counts as in the lane.
  return std::isfinite(ahead) && ahead > 0.0f && ahead <= 45.0f && headingDot > -0.5f && std::isfinite(lateral) &&
         std::fabs(lateral) < w + 1.1f;
}

}  // namespace city
