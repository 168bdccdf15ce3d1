/*
 * Keeps the city's vehicle pool in the synthetic game, tied to a ClubGame whose world and screen
 * sets it reuses. The constructor allocates entries, one flag byte per slot and a pool header,
 * then publishes the header at the vehicle-pool symbol and sets the game timer. It also records
 * each call of the vehicle fire routine together with the car's fire value at that moment. AddCar
 * claims a free slot, sets up an upright car, adds it to the world and marks it on screen. Step
 * advances the game timer in whole milliseconds and carries the fraction forward.
 */
#include "sim/city_game.h"

#include <cmath>
#include <cstring>

#include "game/addresses.h"
#include "game/functions.h"

namespace sim {

namespace {

constexpr uint8_t kFreeFlag = game::kPoolSlotFree;
constexpr uint8_t kEntityVehicleType = 2;

uintptr_t At(game::Sym s) { return game::En10(s); }

// The club's world keeps its world and screen sets by ped pointer; a car
// is kept there under its own address.
const CPed* AsEntry(const CVehicle* car) { return reinterpret_cast<const CPed*>(car); }

}  // namespace

CityGame::CityGame(ClubGame& club, int32_t slots, uint32_t timerMs) : club_(club), slots_(slots) {
  SyntheticGame& game = club_.game();
  entries_ = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots) * game::kVehiclePoolEntrySize));
  flags_ = static_cast<uint8_t*>(game.Allocate(static_cast<size_t>(slots)));
  // Every slot starts free.
  std::memset(flags_, kFreeFlag, static_cast<size_t>(slots));
  pool_ = static_cast<game::Pool*>(game.Allocate(sizeof(game::Pool)));
  pool_->entries.set(entries_);
  pool_->flags.set(flags_);
  pool_->size = slots;
  game.WriteU32(At(game::Sym::VehiclePool), game::AddrOf(pool_));
  SetTimerMs(timerMs);
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::VehicleFireRoutine),
      [this](CVehicle* car) {
        // The fire value is copied at call time, so later changes to the car do not alter the
        // record.
        fireCalls_.push_back({car, car->fire.raw});
      },
      "vehicle fire routine");
}

CVehicle* CityGame::AddCar(int16_t model, game::RwV3d position) {
  for (int32_t i = 0; i < slots_; ++i) {
    if (!(flags_[i] & kFreeFlag)) continue;
    // Bumps the low seven bits and wraps at 128, leaving the top bit clear; HandleOf passes this
    // byte to game::PoolHandle together with the index.
    flags_[i] = static_cast<uint8_t>(((flags_[i] & 0x7F) + 1) & 0x7F);
    uint8_t* at = entries_ + static_cast<size_t>(i) * game::kVehiclePoolEntrySize;
    std::memset(at, 0, game::kVehiclePoolEntrySize);
    auto* car = reinterpret_cast<CVehicle*>(at);
    car->entity.typeAndStatus = static_cast<uint8_t>(kEntityStatusSimple << 3 | kEntityVehicleType);
    car->entity.modelIndex = model;
    car->entity.flags51 = kEntityCollisionFlag;
    car->entity.flags52 = kEntityVisibleFlag;
    car->entity.placement.right = {1.0f, 0.0f, 0.0f};
    car->entity.placement.up = {0.0f, 1.0f, 0.0f};
    car->entity.placement.at = {0.0f, 0.0f, 1.0f};
    car->entity.placement.pos = position;
    car->health = 1000.0f;
    // Every city car starts with cruise speed 12; AddDrivingCar in the control game overrides it.
    car->cruiseSpeed = 12;
    game::AddToWorld(&car->entity);
    // The car is entered in the club's screen set under its own address.
    club_.SetOnScreen(AsEntry(car), true);
    return car;
  }
  return nullptr;
}

int32_t CityGame::HandleOf(const CVehicle* car) const {
  const auto index =
      static_cast<int32_t>((reinterpret_cast<const uint8_t*>(car) - entries_) / game::kVehiclePoolEntrySize);
  // The index is the pointer's distance from the entries array in whole entries, so the car must
  // come from this pool.
  return game::PoolHandle(index, flags_[index]);
}

void CityGame::FreeCar(const CVehicle* car) {
  const auto index = (reinterpret_cast<const uint8_t*>(car) - entries_) / game::kVehiclePoolEntrySize;
  // Only the free bit is set; the entry's bytes stay as they were, and nothing here takes the car
  // out of the world.
  flags_[index] |= kFreeFlag;
}

void CityGame::RemovePool() { club_.game().WriteU32(At(game::Sym::VehiclePool), 0); }

void CityGame::SetOnScreen(const CVehicle* car, bool seen) { club_.SetOnScreen(AsEntry(car), seen); }

bool CityGame::InWorld(const CVehicle* car) const { return club_.InWorld(AsEntry(car)); }

void CityGame::SeatDriver(CVehicle* car, CPed* ped) {
  // Links both ways and sets inVehicle, which the control game's Frame checks before moving the
  // player with the car.
  car->driver.set(ped);
  ped->vehicle.set(car);
  ped->inVehicle = 1;
}

uint32_t CityGame::TimerMs() const { return club_.game().ReadU32(At(game::Sym::TimerTimeInMs)); }

void CityGame::SetTimerMs(uint32_t ms) { club_.game().WriteU32(At(game::Sym::TimerTimeInMs), ms); }

void CityGame::Step(float seconds) {
  timerRemainder_ += static_cast<double>(seconds) * 1000.0;
  // Only whole milliseconds reach the timer, and the fraction is kept in a double. With 16.7 ms
  // frames, the first adds 16 and keeps 0.7; the next reaches 17.4, adds 17 and keeps 0.4.
  const double whole = std::floor(timerRemainder_);
  timerRemainder_ -= whole;
  SetTimerMs(TimerMs() + static_cast<uint32_t>(whole));
}

}  // namespace sim
