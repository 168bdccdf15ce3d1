/*
 * Wraps angles and turns a route polyline into a yaw rate. SteerTowardLookAhead finds the cab's
 * nearest point on the route and walks a speed-dependent distance forward from it. It then shifts
 * that target sideways by the pass offset and turns in proportion to the heading error toward it.
 */
#include "taxi/look_ahead_steering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

#include "taxi/pass_profile.h"
#include "taxi/taxi_math.h"

namespace taxi {

float WrapAngle(float angle) {
  constexpr float kPi = std::numbers::pi_v<float>;
  constexpr float kTwoPi = 2.0f * kPi;
  if (!std::isfinite(angle)) return std::numeric_limits<float>::quiet_NaN();
  // Far out, stepping by 2 pi would no longer change the value; the remainder
  // is exact and leaves only a step or two for the loops.
  if (std::fabs(angle) > 64.0f * kPi) angle = std::remainder(angle, kTwoPi);
  while (angle > kPi) angle -= kTwoPi;
  while (angle < -kPi) angle += kTwoPi;
  return angle;
}

float SteerTowardLookAhead(std::span<const Vec3> route, Vec3 position, float forwardX, float forwardY, float speed,
                           const TaxiPassState& pass) {
  if (route.size() < 2) return 0.0f;
  const std::size_t segments = route.size() - 1;

  // The nearest point of the route itself, the first of equally near ones.
  std::size_t nearest = 0;
  float nearestT = 0.0f;
  float best = std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < segments; ++i) {
    const Vec3& a = route[i];
    const Vec3& b = route[i + 1];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // Segments shorter than about 1 mm project to their start, which avoids dividing by nearly
    // zero.
    float t = length2 > 1e-6f ? ((position.x - a.x) * dx + (position.y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = position.x - (a.x + t * dx);
    const float ey = position.y - (a.y + t * dy);
    const float distance2 = ex * ex + ey * ey;
    if (distance2 < best) {
      best = distance2;
      nearest = i;
      nearestT = t;
    }
  }

  // At 10 m/s the point lies 9 m ahead; at 2 m/s the 1.8 m is raised to 3.5 m.
  const float lookAhead = std::clamp(0.9f * speed, 3.5f, 12.0f);
  float left = lookAhead;
  Vec2 target{route.back().x, route.back().y};
  Vec2 d{0.0f, 1.0f};
  bool found = false;
  float t = nearestT;
  // Only the first segment starts part-way, at the nearest point; the increment resets t to 0 for
  // the rest. Near-zero segments are passed over, though their tiny remaining length is still
  // subtracted.
  for (std::size_t i = nearest; i < segments; ++i, t = 0.0f) {
    const Vec3& a = route[i];
    const Vec3& b = route[i + 1];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float remaining = (1.0f - t) * length;
    if (remaining >= left && length > 0.001f) {
      const float at = t + left / length;
      target = {a.x + at * dx, a.y + at * dy};
      d = {dx / length, dy / length};
      found = true;
      break;
    }
    left -= remaining;
  }
  if (!found) {
    // The route ends first: go on straight along its last segment.
    const Vec3& a = route[segments - 1];
    const Vec3& b = route[segments];
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length > 0.001f) {
      d = {dx / length, dy / length};
      const float beyond = std::max(left, 0.0f);
      target = {b.x + beyond * d.x, b.y + beyond * d.y};
    }
  }

  const float offset = PassOffsetAt(pass, lookAhead);
  if (offset != 0.0f) {
    // (-d.y, d.x) is d turned a quarter turn left, so a positive offset moves the target to the
    // left of the route.
    target.x -= offset * d.y;
    target.y += offset * d.x;
  }

  const float rx = target.x - position.x;
  const float ry = target.y - position.y;
  if (speed <= 0.5f || rx * rx + ry * ry <= 0.25f) return 0.0f;
  const float error = WrapAngle(Atan2(-rx, ry) - Atan2(-forwardX, forwardY));
  const float most = std::min(6.0f / speed, 2.2f);
  // At 10 m/s the cap is 0.6 rad/s, so a 0.3 rad error, which asks for 0.75, is clamped to 0.6.
  return std::clamp(2.5f * error, -most, most);
}

}  // namespace taxi
