#include "sim/city_scene.h"

#include <cmath>

#include "city/state.h"

namespace sim {

namespace {

// A car that waits behind the parked car: in its lane, coming up to stop
// with its centre some 8 m behind it.
constexpr float kWaitingFrom = 5.0f;
constexpr float kWaitingTo = 30.0f;
constexpr float kSameLane = 1.5f;
// Where the rammer ends: left of the car's lane, this far short of the
// parked car, where the car stops behind it (within reach of the car, so
// that the car is not put back on its rails while the other stands there).
constexpr float kRammerAside = 4.0f;
constexpr float kRammerShort = 8.0f;

}  // namespace

CityScene::CityScene(CityGame& city, CityUpdateGame& update, CityWorldGame& world, const CVehicle* parked)
    : city_(city), update_(update), world_(world), parked_(parked) {}

CVehicle* CityScene::WaitingCar() const {
  if (!parked_) return nullptr;
  const game::RwMatrix& p = parked_->entity.placement;
  const float length = std::hypot(p.up.x, p.up.y);
  if (!(length > 0.0f)) return nullptr;
  const float fx = p.up.x / length, fy = p.up.y / length;
  for (const city::CitySlot& slot : city::City().CitySlots) {
    CVehicle* car = slot.car;
    if (!car || slot.parked || slot.released || city_.HandleOf(car) != slot.handle) continue;
    const float dx = p.pos.x - car->entity.placement.pos.x, dy = p.pos.y - car->entity.placement.pos.y;
    const float ahead = dx * fx + dy * fy, lateral = dx * fy - dy * fx;
    if (slot.passState == 1 && ahead >= kWaitingFrom && ahead <= kWaitingTo && std::fabs(lateral) < kSameLane)
      return car;
  }
  return nullptr;
}

void CityScene::Frame(float seconds) {
  for (; equipped_ < world_.constructed.size(); ++equipped_)
    update_.Equip(const_cast<CVehicle*>(world_.constructed[equipped_]));
  if (!rammed_) {
    CVehicle* car = WaitingCar();
    if (!car) return;
    // It comes the other way, clips the car and ends up in the middle of
    // the street just short of the parked car, beside where the car stops.
    const game::RwMatrix& m = car->entity.placement;
    const game::RwV3d& p = parked_->entity.placement.pos;
    const game::RwV3d at{p.x - m.up.x * kRammerShort - m.up.y * kRammerAside,
                         p.y - m.up.y * kRammerShort + m.up.x * kRammerAside, m.pos.z};
    rammer_ = city_.AddCar(kRammerModel, at);
    if (!rammer_) return;
    rammer_->entity.placement.up = {-m.up.x, -m.up.y, 0.0f};
    rammer_->entity.placement.right = {-m.right.x, -m.right.y, 0.0f};
    update_.Equip(rammer_);
    update_.Ram(car, &rammer_->entity, kRamHealthLost);
    rammed_ = car;
    return;
  }
  if (!rammed_) return;
  if (rammer_ && (tangled_ += seconds) >= kTangledSeconds) {
    city_.FreeCar(rammer_);
    rammer_ = nullptr;
  }
}

}  // namespace sim
