#pragma once
// The supervision's world with what passing and yielding meet besides: the
// world's sphere test against solid rectangles the test lays down, ground
// at one height under the cars but in holes, the cars' height above the
// road (their vtable), peds on foot, cabs and the car's lanes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bounce/scenery_ground.h"
#include "city/cab_yield.h"
#include "city/state.h"
#include "game/addresses.h"
#include "game/call.h"
#include "tests/city/city_supervision_fixture.h"

namespace citytest {

struct YieldFixture : SupervisionFixture {
  struct Rect {
    float minX, minY, maxX, maxY;
    bool Holds(float x, float y, float margin = 0.0f) const {
      return x >= minX - margin && x <= maxX + margin && y >= minY - margin && y <= maxY + margin;
    }
  };
  std::vector<Rect> solids;  // the sphere test hits these
  std::vector<Rect> holes;   // no ground under these
  float groundZ = 0.0f;      // set from the player's height
  float heightAboveRoad = 0.75f;
  int32_t sphereTests = 0;
  int32_t lineTests = 0;
  uint32_t vtable = 0;
  CEntity* wall = nullptr;

  void SetUp() override {
    SupervisionFixture::SetUp();
    sim::SyntheticGame& game = world.game();
    groundZ = world.player->entity.placement.pos.z - heightAboveRoad;
    wall = static_cast<CEntity*>(game.Allocate(sizeof(CEntity)));
    game.RegisterFunction<CEntity*(game::RwV3d, float, const CEntity*, bool, bool, bool, bool, bool, bool)>(
        game::En10(game::Sym::WorldSphereTest),
        [this](game::RwV3d centre, float radius, const CEntity*, bool, bool, bool, bool, bool, bool) -> CEntity* {
          ++sphereTests;
          for (const Rect& r : solids)
            if (r.Holds(centre.x, centre.y, radius)) return wall;
          return nullptr;
        },
        "world sphere test");
    game.RegisterFunction<bounce::GroundTraceSignature>(
        game::En10(game::Sym::GroundTrace),
        [this](const game::RwV3d* start, float endZ, bounce::GroundTraceHit* hit, game::Ptr32<CEntity>* entity, bool,
               bool, bool, bool, bool, bool, uint32_t) {
          ++lineTests;
          for (const Rect& r : holes)
            if (r.Holds(start->x, start->y)) return false;
          if (groundZ > start->z || groundZ < endZ) return false;
          hit->position = {start->x, start->y, groundZ};
          entity->set(wall);
          return true;
        },
        "vertical line test");
    const uintptr_t getter = game.NewFakeFunctionAddress();
    game.RegisterFunction<float(CVehicle*)>(
        getter, [this](CVehicle*) { return heightAboveRoad; }, "height above the road");
    auto* table = static_cast<uint32_t*>(game.Allocate(0x100));
    table[0x94 / 4] = static_cast<uint32_t>(getter);
    vtable = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
  }

  // A car `dx` east and `dy` north of the player with a vtable that answers
  // its height above the road.
  CVehicle* Car(float dx, float dy, float hx = 0.0f, float hy = 1.0f, uint8_t status = kEntityStatusSimple,
                int16_t model = 130) {
    CVehicle* v = Vehicle(dx, dy, hx, hy, status, model);
    v->entity.vtable = vtable;
    return v;
  }
  // A city car in slot i.
  CVehicle* SlotCar(int i, float dx, float dy, float hx = 0.0f, float hy = 1.0f) {
    CVehicle* v = Car(dx, dy, hx, hy);
    Slot(i).car = v;
    Slot(i).handle = world.city.HandleOf(v);
    return v;
  }
  // A parked vehicle: no driver, standing long enough once the clock runs.
  CVehicle* Parked(float dx, float dy, float hx = 0.0f, float hy = 1.0f) { return Car(dx, dy, hx, hy); }
  // A driverless cab moving at `speed` m/s along (hx, hy).
  CVehicle* Cab(float dx, float dy, float speed, float hx = 0.0f, float hy = 1.0f) {
    CVehicle* v = Car(dx, dy, hx, hy, kEntityStatusSimple, city::kCabModel);
    SetVelocity(v, hx * speed, hy * speed);
    return v;
  }
  // A ped on foot, seen and taking part in collisions.
  CPed* Walker(float dx, float dy) {
    CPed* ped = world.AddPed(20);
    ped->entity.placement.pos = Near(dx, dy);
    ped->entity.flags51 |= kEntityCollisionFlag;
    ped->entity.flags52 |= kEntityVisibleFlag;
    ped->inVehicle = 0;
    return ped;
  }
  // A rectangle dx0..dx1 east and dy0..dy1 north of the player.
  Rect Area(float dx0, float dy0, float dx1, float dy1) const {
    const game::RwV3d p = world.player->entity.placement.pos;
    return {p.x + dx0, p.y + dy0, p.x + dx1, p.y + dy1};
  }
  void TrackCabs() { city::TrackCabs(world.player); }
};

}  // namespace citytest
