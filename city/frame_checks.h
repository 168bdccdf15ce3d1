#pragma once
// One frame of the city's work on the game thread. The per-frame car update
// and every car's control step look at the same pools, timer, cars and
// vehicle models over and over; while a CityFrameScope is open, a readable
// test of game memory asks the system once per region and frame (each ask
// is a system call in the game) and a vehicle model's half extents are read
// once per frame. Both are forgotten when the next frame begins (the tick's
// pulse or the system tick has moved on) and between the tick and the
// control steps, between which the game streams models in and out.
#include <cstdint>

#include "game/readable_frame.h"

namespace city {

enum class CityFramePart : uint32_t {
  Tick = 1,          // before the game's own update
  ControlSteps = 2,  // inside it, once for every car
};

class CityFrameScope {
 public:
  explicit CityFrameScope(CityFramePart part);
  ~CityFrameScope();
  CityFrameScope(const CityFrameScope&) = delete;
  CityFrameScope& operator=(const CityFrameScope&) = delete;

 private:
  game::ReadableFrameScope readable_;
};

// The frame's half extents of a vehicle model, when a scope is open and the
// model was already looked at in this frame.
bool FindFrameExtents(int32_t model, float& halfWidth, float& halfLength);
// Keeps a model's half extents for the rest of the frame (only while a scope
// is open).
void RememberFrameExtents(int32_t model, float halfWidth, float halfLength);

}  // namespace city
