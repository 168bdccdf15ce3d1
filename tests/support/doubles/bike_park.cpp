/*
 * Stands in for the game's vehicle pool on 1.0 EN for the club's bike scene. The constructor makes
 * a pool with the given number of slots and writes its address into the game's vehicle pool
 * pointer. It also registers recording fakes of the three after-move routines, and each fake
 * appends the object it ran on to its public vector. AddCar and AddBike take the first free slot,
 * stand the vehicle and set its type. Free returns a slot, and RemovePool zeroes the game's
 * pointer. ParkClubBikes fills the club scene.
 */
#include "tests/support/doubles/bike_park.h"


#include "game/addresses.h"
#include "tests/support/doubles/synthetic_pool.h"

namespace sim {

namespace {

constexpr uint32_t kStandFlagsOffset = 0x484;

// Every address in this file is resolved for the 1.0 EN build.
uintptr_t At(game::Sym s) { return game::En10(s); }

}  // namespace

BikePark::BikePark(SyntheticGame& game, int32_t slots) : game_(game), slots_(slots) {
  pool_ = MakePool(game, slots, game::kVehiclePoolEntrySize, entries_, flags_);
  game.WriteU32(At(game::Sym::VehiclePool), game::AddrOf(pool_));
  // These lambdas capture this, so the park has to outlive every call of these routines; the
  // header deletes copying.
  game.RegisterFunction<void(void*)>(
      At(game::Sym::MatrixUpdateRw), [this](void* m) { matrixUpdates.push_back(m); }, "CMatrix::UpdateRW");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityUpdateRwFrame), [this](CEntity* e) { frameUpdates.push_back(e); },
      "CEntity::UpdateRwFrame");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityAfterMove), [this](CEntity* e) { afterMoves.push_back(e); },
      "entity routine after a move");
}

CVehicle* BikePark::AddCar(int16_t model, game::RwV3d position) {
  auto* car = reinterpret_cast<CVehicle*>(TakeSlot(entries_, flags_, slots_, game::kVehiclePoolEntrySize));
  // TakeSlot gives null when no slot is free, and AddBike passes that null on.
  if (!car) return nullptr;
  StandVehicle(car, model, position);
  car->vehicleType = kVehicleAutomobile;
  return car;
}

CVehicle* BikePark::AddBike(int16_t model, game::RwV3d position, bool lying) {
  CVehicle* bike = AddCar(model, position);
  if (!bike) return nullptr;
  bike->vehicleType = kVehicleBike;
  if (lying) {
    // On its right side: the right points down, the top points to -x.
    bike->entity.placement.right = {0.0f, 0.0f, -1.0f};
    bike->entity.placement.at = {1.0f, 0.0f, 0.0f};
  }
  return bike;
}

// Returns the raw byte at kStandFlagsOffset inside the vehicle's slot as a reference, so a test
// can set or check the mark in place.
uint8_t& BikePark::StandFlags(CVehicle* bike) { return reinterpret_cast<uint8_t*>(bike)[kStandFlagsOffset]; }

void BikePark::Free(const CVehicle* vehicle) {
  FreeSlot(entries_, flags_, game::kVehiclePoolEntrySize, vehicle);
}

// Only the game's pointer is zeroed; the pool and its slots are left as they are.
void BikePark::RemovePool() { game_.WriteU32(At(game::Sym::VehiclePool), 0); }

void ParkClubBikes(BikePark& park) {
  park.AddBike(192, {492.0f, -100.0f, 10.4f});
  park.AddBike(192, {494.0f, -101.0f, 10.4f});
  CVehicle* rolling = park.AddBike(192, {500.0f, -110.0f, 10.4f});
  // Only the third bike moves, at 0.3 along y; the null check covers a full pool.
  if (rolling) rolling->moveSpeed = {0.0f, 0.3f, 0.0f};
  park.AddCar(130, {505.0f, -112.0f, 10.4f});
  // The lying moped is parked last, after the two upright bikes, the rolling one and the car.
  park.AddBike(192, kSimMopedSpot, true);
}

}  // namespace sim
