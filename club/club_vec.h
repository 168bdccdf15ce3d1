#pragma once
// The club's own small vectors: world metres as the game stores them, single
// precision, with no tie to the game's structures, so that the room, floor
// and path decisions stay plain functions over plain records.

namespace club {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
};

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

}  // namespace club
