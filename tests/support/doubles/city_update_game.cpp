/*
 * Fakes what the city's per-frame car pass reads of a car. The constructor registers a recording
 * BlowUpCar at a fresh fake address and writes that address into the automobile vtable's BlowUpCar
 * slot, so a virtual call through that vtable lands in the fake. The setters write wheels,
 * collision records, damage and fire state straight into car memory through the automobile layout.
 */
#include "tests/support/doubles/city_update_game.h"

#include <algorithm>

#include "game/addresses.h"
#include "game/code.h"

namespace sim {

namespace {

// Caps how many entities SetTouches writes into car->touched.
constexpr uint8_t kTouchedSlots = 6;
constexpr uint8_t kFourWheels = 4;

// Fields past CVehicle are reached through this cast, so every car passed in must have
// automobile-sized memory.
CAutomobile* AsAutomobile(CVehicle* car) { return reinterpret_cast<CAutomobile*>(car); }

}  // namespace

CityUpdateGame::CityUpdateGame(SyntheticGame& game) : game_(game) {
  const uintptr_t blowUpCar = game_.NewFakeFunctionAddress();
  game_.RegisterFunction<void(CVehicle*, CEntity*)>(
      blowUpCar,
      [this](CVehicle* car, CEntity* culprit) {
        blowUps_.push_back({car, culprit});
        car->entity.typeAndStatus =
            static_cast<uint8_t>(kEntityStatusWrecked << 3 | (car->entity.typeAndStatus & kEntityTypeMask));
        car->health = 0.0f;
        AsAutomobile(car)->blowUpTimer = 0.0f;
      },
      "BlowUpCar");
  SetBlowUpCarEntry(blowUpCar);
}

// The slot is read live, so an entry a test writes through SetBlowUpCarEntry is what this returns.
uintptr_t CityUpdateGame::BlowUpCarEntry() const {
  return game_.ReadU32(game::VtableSlotAddress(game::En10(game::Sym::AutomobileVtable), kBlowUpCarSlot));
}

void CityUpdateGame::SetBlowUpCarEntry(uintptr_t entry) {
  game_.WriteU32(game::VtableSlotAddress(game::En10(game::Sym::AutomobileVtable), kBlowUpCarSlot),
                 static_cast<uint32_t>(entry));
}

void CityUpdateGame::Equip(CVehicle* car) {
  // The vtable is set only when it is zero, so a car that already has one keeps it.
  if (!car->entity.vtable) car->entity.vtable = static_cast<uint32_t>(game::En10(game::Sym::AutomobileVtable));
  SetWheelsOnGround(car, kFourWheels);
}

void CityUpdateGame::SetWheelsOnGround(CVehicle* car, uint8_t wheels) { AsAutomobile(car)->wheelsOnGround = wheels; }

void CityUpdateGame::SetTouches(CVehicle* car, std::initializer_list<const CEntity*> entities, uint8_t count) {
  // Clearing all slots first keeps touches from an earlier call from lingering.
  for (auto& t : car->touched) t.set(nullptr);
  uint8_t k = 0;
  for (const CEntity* e : entities) {
    if (k == kTouchedSlots) break;
    car->touched[k++].set(e);
  }
  // The count is at least the number of entities given. Example: two entities with count 0 store
  // 2; eight entities store six touches and a count of 8.
  car->collisionCount = std::max(count, static_cast<uint8_t>(entities.size()));
}

void CityUpdateGame::Ram(CVehicle* car, const CEntity* hitter, float healthLost) {
  car->lastHitEntity.set(hitter);
  SetTouches(car, {hitter});
  // Health has no floor here, so it may go below zero.
  car->health -= healthLost;
  car->entity.typeAndStatus =
      static_cast<uint8_t>(kEntityStatusPhysics << 3 | (car->entity.typeAndStatus & kEntityTypeMask));
}

void CityUpdateGame::SetBurning(CVehicle* car, float health, float timerMs, const CEntity* culprit) {
  car->health = health;
  AsAutomobile(car)->blowUpTimer = timerMs;
  AsAutomobile(car)->fireCulprit.set(culprit);
}

}  // namespace sim
