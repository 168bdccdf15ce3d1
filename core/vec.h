#pragma once
// Small vectors in world metres as the game stores them, single precision,
// with no tie to the game's structures: what the club's and the taxi's plain
// decisions work in.
#include <cmath>

namespace core {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

inline Vec2 Flat(const Vec3& v) { return {v.x, v.y}; }
inline float Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float HorizontalDistanceSquared(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x;
  const float dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace core
