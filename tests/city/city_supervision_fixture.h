#pragma once
// The city's world with what the supervision of city cars meets in it: line
// of sight against blocks, collision boxes, the physics switch and the time
// step; vehicles placed by position, heading, status and speed, and the
// game's timer moved by hand.
#include <gtest/gtest.h>

#include <cstdint>

#include "city/state.h"
#include "city/vehicles_ahead.h"
#include "tests/support/doubles/city_supervision_game.h"
#include "tests/city/city_fixture.h"

namespace citytest {

struct SupervisionFixture : CityFixture {
  sim::CitySupervisionGame sup{world, world.city};

  // A vehicle `dx` metres east and `dy` north of the player, facing
  // (hx, hy), in the status given.
  CVehicle* Vehicle(float dx, float dy, float hx = 0.0f, float hy = 1.0f, uint8_t status = kEntityStatusSimple,
                    int16_t model = 130) {
    CVehicle* v = world.city.AddCar(model, Near(dx, dy));
    if (!v) {
      ADD_FAILURE() << "the vehicle pool is full";
      std::abort();
    }
    Face(v, hx, hy);
    SetStatus(v, status);
    return v;
  }
  static void Face(CVehicle* v, float hx, float hy) {
    v->entity.placement.up = {hx, hy, 0.0f};
    v->entity.placement.right = {hy, -hx, 0.0f};
  }
  static void SetStatus(CVehicle* v, uint8_t status) {
    v->entity.typeAndStatus = static_cast<uint8_t>((v->entity.typeAndStatus & kEntityTypeMask) | (status << 3));
  }
  // Velocity in m/s.
  static void SetVelocity(CVehicle* v, float vx, float vy) { v->moveSpeed = {vx / 50.0f, vy / 50.0f, 0.0f}; }
  // Moves by metres east and north.
  static void Move(CVehicle* v, float dx, float dy) {
    v->entity.placement.pos.x += dx;
    v->entity.placement.pos.y += dy;
  }

  uint32_t GameMs() { return world.city.TimerMs(); }
  void AdvanceGame(uint32_t ms) { world.city.SetTimerMs(GameMs() + ms); }
  void Track() { city::TrackStandingVehicles(world.player); }
  // Tracks now and again after `ms`.
  void StandFor(uint32_t ms) {
    Track();
    AdvanceGame(ms);
    Track();
  }

  size_t LogCount(const char* prefix) const { return CountPrefix(world.Log(), prefix); }
};

}  // namespace citytest
