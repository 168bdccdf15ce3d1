#pragma once
// The fields of a game vehicle, automobile and ped that a city car is set up
// with when it is put on the street, beside the members game/entity.h
// declares: the door-use counters, the pedals, two flag bytes, the door
// lock, the last damaging entity, the automobile's per-wheel values and a
// ped's driving state. Offsets of the 1.0 EN layout; every one lies within
// the pool entry of its object (1500 bytes a vehicle, 1752 a ped).
#include <cstdint>
#include <cstring>

#include "game/entity.h"
#include "game/pool.h"

namespace game::fields {

constexpr uint32_t kVehicleDoorUse = 0x1CD;  // three u8 counters
constexpr uint32_t kVehicleGasPedal = 0x1F0;
constexpr uint32_t kVehicleBrakePedal = 0x1F4;
constexpr uint32_t kVehicleFlags1F9 = 0x1F9;  // 0x20 handbrake, 0x10 set on a placed city car
constexpr uint32_t kVehicleFlags1FB = 0x1FB;  // 0x10 cleared on a placed city car
constexpr uint32_t kVehicleDoorLock = 0x230;
constexpr uint32_t kVehicleLastDamager = 0x238;
constexpr uint32_t kAutomobileWheelsA = 0x484;  // four f32 each
constexpr uint32_t kAutomobileWheelsB = 0x494;
constexpr uint32_t kAutomobileWheelsC = 0x4A4;
static_assert(kAutomobileWheelsC + 16 <= kVehiclePoolEntrySize);

constexpr uint8_t kHandbrakeBit = 0x20;
constexpr uint8_t kPlacedBit = 0x10;
constexpr int32_t kDoorsLocked = 3;
constexpr int32_t kPedStateDriving = 50;

// The value of the type at a byte offset of a game object, read and written
// as bytes so that no alignment or aliasing is assumed.
template <class T>
T Get(const void* object, uint32_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(object) + offset, sizeof(T));
  return value;
}
template <class T>
void Set(void* object, uint32_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(object) + offset, &value, sizeof(T));
}

}  // namespace game::fields
