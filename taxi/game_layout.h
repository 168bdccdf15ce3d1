#pragma once
// The game fields the taxi reads and writes, by their offsets in the 1.0 EN
// objects, and the small reads over them. The caller has made sure the
// object is one the game gave it (a pool slot, the player, a cab found in the
// pool): these only read.
#include <cstdint>

#include "game/game_addr.h"
#include "taxi/taxi_vec.h"

namespace taxi::layout {

// Every entity.
constexpr uint32_t kRight = 0x04;     // x, y, z
constexpr uint32_t kForward = 0x14;   // x, y, z
constexpr uint32_t kUp = 0x24;        // x, y, z
constexpr uint32_t kPosition = 0x34;  // x, y, z
constexpr uint32_t kFlags51 = 0x51;
constexpr uint8_t kCollisionBit = 0x01;  // of kFlags51
constexpr uint32_t kFlags52 = 0x52;
constexpr uint8_t kVisibleBit = 0x04;  // of kFlags52
constexpr uint32_t kModel = 0x5C;      // int16
constexpr uint32_t kMoveSpeed = 0x70;  // x, y, z per 1/50 s
constexpr uint32_t kTurnSpeedZ = 0x84;  // rad per 1/50 s about the vertical

// Vehicles.
constexpr uint32_t kDriver = 0x1A8;
constexpr uint32_t kCabBytes = 0x1CD;  // three bytes the boarding clears
constexpr uint32_t kDamageEntity = 0x238;
constexpr uint32_t kVehicleType = 0x29C;  // int32, 5 for a bike
constexpr int32_t kVehicleTypeBike = 5;

// Peds.
constexpr uint32_t kObjective = 0x164;  // int32
constexpr uint32_t kPedState = 0x244;   // int32
constexpr uint32_t kDoor = 0x380;       // uint16
constexpr uint32_t kPedVehicle = 0x3A8;
constexpr uint32_t kInVehicle = 0x3AC;  // byte
constexpr uint32_t kPedType = 0x3D4;    // int32

// The cab's game model.
constexpr int32_t kCabModel = 188;

template <class T>
inline T Field(const void* object, uint32_t offset) {
  return game::ReadGame<T>(reinterpret_cast<uintptr_t>(object) + offset);
}
template <class T>
inline void SetField(void* object, uint32_t offset, T value) {
  game::WriteGame<T>(reinterpret_cast<uintptr_t>(object) + offset, value);
}

inline Vec3 PositionOf(const void* entity) {
  return {Field<float>(entity, kPosition), Field<float>(entity, kPosition + 4), Field<float>(entity, kPosition + 8)};
}
inline Vec2 ForwardOf(const void* entity) {
  return {Field<float>(entity, kForward), Field<float>(entity, kForward + 4)};
}
// The horizontal move speed in game units per 1/50 s.
inline Vec2 MoveSpeedOf(const void* entity) {
  return {Field<float>(entity, kMoveSpeed), Field<float>(entity, kMoveSpeed + 4)};
}
inline int32_t ModelOf(const void* entity) { return Field<int16_t>(entity, kModel); }
inline uint32_t DriverOf(const void* vehicle) { return Field<uint32_t>(vehicle, kDriver); }

inline bool IsInVehicle(const void* ped) { return Field<uint8_t>(ped, kInVehicle) != 0; }
inline uint32_t VehicleOf(const void* ped) { return Field<uint32_t>(ped, kPedVehicle); }
inline int32_t PedStateOf(const void* ped) { return Field<int32_t>(ped, kPedState); }
inline int32_t ObjectiveOf(const void* ped) { return Field<int32_t>(ped, kObjective); }

}  // namespace taxi::layout
