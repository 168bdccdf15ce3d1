#pragma once
// A small world for the drive's decisions: a route, scripted agents that move
// by their velocity, and a cab that goes exactly where the decision sends it
// (along the route at the decided speed, at the pass's lateral offset).
#include <cstdint>
#include <span>
#include <vector>

#include "taxi/motion_decision.h"
#include "taxi/route_geometry.h"
#include "taxi/taxi_records.h"

namespace taxi_test {

using taxi::TaxiAgent;
using taxi::Vec2;
using taxi::Vec3;

// A vehicle facing and moving along +y at `speed`, `lateral` metres left of
// the line x = 0.
inline TaxiAgent CarAt(int32_t id, float along, float lateral, float speed = 0.0f) {
  TaxiAgent a;
  a.position = {-lateral, along, 0};
  a.velocity = {0, speed};
  a.forward = {0, 1};
  a.model = 140 + id;
  a.agentId = id;
  return a;
}

inline TaxiAgent PedAt(int32_t id, float along, float lateral) {
  TaxiAgent a;
  a.position = {-lateral, along, 0};
  a.halfWidth = a.halfLength = 0.4f;
  a.ped = true;
  a.model = 7;
  a.agentId = 100000 + id;
  return a;
}

struct DriveWorld {
  std::vector<Vec3> route = {{0, 0, 0}, {0, 600, 0}};  // heading +y; left is -x
  std::vector<taxi::LateralOffsetWindow> windows;
  std::vector<TaxiAgent> agents;
  taxi::TaxiPassState pass;
  taxi::TaxiMotionScratch scratch;
  Vec3 cab{0, 0, 0};
  Vec2 forward{0, 1};
  float speed = 0.0f;
  float target = 0.0f;
  float dt = 0.02f;
  float time = 0.0f;
  bool roadOk = true;
  int32_t roadChecks = 0;
  taxi::TaxiMotionResult last;

  TaxiAgent* Agent(int32_t id) {
    for (TaxiAgent& a : agents)
      if (a.agentId == id) return &a;
    return nullptr;
  }

  float CabAlong() const { return taxi::ProjectOntoPolyline(route, {cab.x, cab.y}).along; }

  const taxi::TaxiMotionResult& Step() {
    auto check = [this](std::span<const Vec3>, std::span<const Vec3>) {
      ++roadChecks;
      return roadOk;
    };
    last = taxi::DecideTaxiMotion(route, windows, cab, forward.x, forward.y, speed, target, agents, dt, pass, check,
                                  scratch);
    speed = last.speed;
    const float along = CabAlong() + speed * dt;
    const taxi::RoutePosition q = taxi::PointAlongRoute(route, along);
    const float lateral = pass.lateralOffset;
    cab = {q.point.x - lateral * q.direction.y, q.point.y + lateral * q.direction.x, q.point.z};
    forward = q.direction;
    for (TaxiAgent& a : agents) {
      a.position.x += a.velocity.x * dt;
      a.position.y += a.velocity.y * dt;
    }
    time += dt;
    return last;
  }
};

}  // namespace taxi_test
