/*
 * Drives one driverless cab back and forth along a straight street. The constructor takes a car
 * from the city's pool, turns it along the street and gives it the game's move speed. Each Step
 * advances the distance travelled and places the cab at that fraction of the way from start to
 * end.
 */
#include "tests/support/doubles/city_yield_game.h"

#include <cmath>

namespace sim {

CityYieldGame::CityYieldGame(CityGame& city, game::RwV3d from, game::RwV3d to, float speed)
    : from_(from), to_(to), speed_(speed) {
  cab_ = city.AddCar(kCabModel, from);
  const float dx = to.x - from.x, dy = to.y - from.y;
  length_ = std::sqrt(dx * dx + dy * dy);
  // A zero-length street leaves the cab where it was added, unturned and still; Step makes the
  // same test, so neither divides by zero.
  if (!cab_ || !(length_ > 0.0f)) return;
  const float hx = dx / length_, hy = dy / length_;
  // The placement's up vector is the cab's forward direction, and right is that direction turned
  // clockwise in plan.
  cab_->entity.placement.up = {hx, hy, 0.0f};
  cab_->entity.placement.right = {hy, -hx, 0.0f};
  // The game's move speed is per 1/50 s.
  cab_->moveSpeed = {hx * speed / 50.0f, hy * speed / 50.0f, 0.0f};
}

void CityYieldGame::Step(float seconds) {
  if (!cab_ || !(length_ > 0.0f)) return;
  travelled_ += speed_ * seconds;
  // The leftover distance is dropped rather than carried over: at 10 m/s on a 20 m street, a 2.5 s
  // step from 19 m puts the cab back at 0 m.
  if (travelled_ >= length_) {
    travelled_ = 0.0f;
    ++laps_;
  }
  const float t = travelled_ / length_;
  cab_->entity.placement.pos = {from_.x + (to_.x - from_.x) * t, from_.y + (to_.y - from_.y) * t,
                                from_.z + (to_.z - from_.z) * t};
}

}  // namespace sim
