/*
 * Measures how far apart two ground rectangles are with the separating-axis test, and applies it
 * to the cab against one agent. FootprintGap normalises both headings, then projects the offset
 * between the centres and each rectangle's reach onto four axes, keeping the largest gap.
 */
#include "taxi/footprint.h"

#include <algorithm>
#include <cmath>

namespace taxi {
namespace {

Vec2 UnitHeading(Vec2 h) {
  const float length = std::sqrt(h.x * h.x + h.y * h.y);
  // The negated test also sends a NaN length to the default heading (0, 1).
  if (!(length >= 0.0001f)) return {0.0f, 1.0f};
  return {h.x / length, h.y / length};
}

// Half the footprint's extent along the axis.
float Reach(Vec2 heading, float halfWidth, float halfLength, Vec2 axis) {
  const float across = heading.x * axis.y - heading.y * axis.x;
  const float along = heading.x * axis.x + heading.y * axis.y;
  return halfWidth * std::fabs(across) + halfLength * std::fabs(along);
}

}  // namespace

float FootprintGap(Vec2 centreA, Vec2 headingA, float halfWidthA, float halfLengthA, Vec2 centreB, Vec2 headingB,
                   float halfWidthB, float halfLengthB) {
  const Vec2 a = UnitHeading(headingA);
  const Vec2 b = UnitHeading(headingB);
  const Vec2 axes[4] = {a, {-a.y, a.x}, b, {-b.y, b.x}};
  const Vec2 between{centreB.x - centreA.x, centreB.y - centreA.y};
  float gap = -1e9f;
  // Two cabs headed (0, 1) with centres 7 m apart along y give 7 - 2.5 - 2.5 = 2 on that axis and
  // 0 - 1 - 1 = -2 across it, so the gap is 2.
  for (const Vec2& axis : axes) {
    const float apart = std::fabs(between.x * axis.x + between.y * axis.y);
    gap = std::max(gap, apart - Reach(a, halfWidthA, halfLengthA, axis) - Reach(b, halfWidthB, halfLengthB, axis));
  }
  return gap;
}

float TaxiFootprintGap(Vec3 position, Vec2 forward, const TaxiAgent& agent) {
  const bool hasForward = agent.forward.x != 0.0f || agent.forward.y != 0.0f;
  return FootprintGap({position.x, position.y}, forward, 1.0f, 2.5f, {agent.position.x, agent.position.y},
                      hasForward ? agent.forward : agent.velocity, agent.halfWidth, agent.halfLength);
}

}  // namespace taxi
