#include "sim/bike_park.h"

#include <cstring>

#include "game/addresses.h"

namespace sim {

namespace {

constexpr uint8_t kFreeFlag = game::kPoolSlotFree;
constexpr uint8_t kEntityVehicleType = 2;
constexpr uint32_t kStandFlagsOffset = 0x484;

uintptr_t At(game::Sym s) { return game::En10(s); }

}  // namespace

BikePark::BikePark(SyntheticGame& game, int32_t slots) : game_(game), slots_(slots) {
  entries_ = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots) * game::kVehiclePoolEntrySize));
  flags_ = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots)));
  // Every slot starts free: each flag byte carries kFreeFlag, which Take tests.
  std::memset(flags_, kFreeFlag, static_cast<size_t>(slots));
  pool_ = static_cast<game::Pool*>(game.Allocate(sizeof(game::Pool)));
  pool_->entries.set(entries_);
  pool_->flags.set(flags_);
  pool_->size = slots;
  // The game side finds these vehicles only through this address; RemovePool writes 0 back here.
  game.WriteU32(At(game::Sym::VehiclePool), game::AddrOf(pool_));
  game.RegisterFunction<void(void*)>(
      At(game::Sym::MatrixUpdateRw), [this](void* m) { matrixUpdates.push_back(m); }, "CMatrix::UpdateRW");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityUpdateRwFrame), [this](CEntity* e) { frameUpdates.push_back(e); },
      "CEntity::UpdateRwFrame");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityAfterMove), [this](CEntity* e) { afterMoves.push_back(e); },
      "entity routine after a move");
}

CVehicle* BikePark::Take() {
  for (int32_t i = 0; i < slots_; ++i) {
    if (!(flags_[i] & kFreeFlag)) continue;
    // Keeps the low seven bits, adds one and wraps at 128, so the top bit ends up clear and the
    // low bits rise on each claim; for example 0x85 becomes 0x06 and 0x7F becomes 0x00.
    flags_[i] = static_cast<uint8_t>(((flags_[i] & 0x7F) + 1) & 0x7F);
    uint8_t* at = entries_ + static_cast<size_t>(i) * game::kVehiclePoolEntrySize;
    // Zeroed, so nothing from a vehicle that had the slot before carries over.
    std::memset(at, 0, game::kVehiclePoolEntrySize);
    return reinterpret_cast<CVehicle*>(at);
  }
  // Null when every slot is taken; AddCar and AddBike pass that on.
  return nullptr;
}

CVehicle* BikePark::AddCar(int16_t model, game::RwV3d position) {
  CVehicle* car = Take();
  if (!car) return nullptr;
  // Packs the status above bit 3 and the vehicle type into the low bits.
  car->entity.typeAndStatus = static_cast<uint8_t>(kEntityStatusSimple << 3 | kEntityVehicleType);
  car->entity.modelIndex = model;
  car->entity.flags51 = kEntityCollisionFlag;
  car->entity.flags52 = kEntityVisibleFlag;
  // Identity orientation: the vehicle stands upright.
  car->entity.placement.right = {1.0f, 0.0f, 0.0f};
  car->entity.placement.up = {0.0f, 1.0f, 0.0f};
  car->entity.placement.at = {0.0f, 0.0f, 1.0f};
  car->entity.placement.pos = position;
  car->health = 1000.0f;
  car->vehicleType = kVehicleAutomobile;
  return car;
}

CVehicle* BikePark::AddBike(int16_t model, game::RwV3d position, bool lying) {
  CVehicle* bike = AddCar(model, position);
  if (!bike) return nullptr;
  // Everything AddCar set is kept; only the type, and the placement when lying, change.
  bike->vehicleType = kVehicleBike;
  if (lying) {
    // On its right side: the right points down, the top points to -x.
    bike->entity.placement.right = {0.0f, 0.0f, -1.0f};
    bike->entity.placement.at = {1.0f, 0.0f, 0.0f};
  }
  return bike;
}

// The byte at a fixed offset inside the vehicle, returned by reference so it can be read and set
// in place.
uint8_t& BikePark::StandFlags(CVehicle* bike) { return reinterpret_cast<uint8_t*>(bike)[kStandFlagsOffset]; }

void BikePark::Free(const CVehicle* vehicle) {
  // The slot index is the pointer's distance from the entries array in whole entries, so the
  // vehicle must come from this park. Only the flag is set; the entry's bytes stay as they were
  // until Take zeroes them.
  const auto index = (reinterpret_cast<const uint8_t*>(vehicle) - entries_) / game::kVehiclePoolEntrySize;
  flags_[index] |= kFreeFlag;
}

void BikePark::RemovePool() { game_.WriteU32(At(game::Sym::VehiclePool), 0); }

void ParkClubBikes(BikePark& park) {
  // Two bikes stand still, a third rolls along +y, a car stands beside them and the last bike lies
  // on its side; any that finds no free slot is skipped.
  park.AddBike(192, {492.0f, -100.0f, 10.4f});
  park.AddBike(192, {494.0f, -101.0f, 10.4f});
  CVehicle* rolling = park.AddBike(192, {500.0f, -110.0f, 10.4f});
  if (rolling) rolling->moveSpeed = {0.0f, 0.3f, 0.0f};
  park.AddCar(130, {505.0f, -112.0f, 10.4f});
  park.AddBike(192, kSimMopedSpot, true);
}

}  // namespace sim
