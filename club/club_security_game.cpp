/*
 * Performs the security's game-side steps on a ped: a move through the entity's own teleport slot,
 * clearing its speed, the attack objective on the player, and the two club flag bits, which
 * MarkFighting and MarkAtSpot always flip together in opposite directions.
 */
#include "club/club_security_game.h"

#include "club/club_ped.h"
#include "core/vec.h"
#include "game/binding.h"
#include "game/code.h"
#include "game/functions.h"

namespace club {

namespace {

constexpr uint32_t kAttackObjective = 8;
constexpr uint8_t kFightFlag14E = 0x02;
constexpr uint8_t kSpotFlag150 = 0x01;

}  // namespace

bool MovePedTo(CPed* ped, Vec3 point) {
  const uint32_t vtable = ped->entity.vtable;
  const uintptr_t slot = game::VtableSlotAddress(vtable, game::kEntityTeleportSlot);
  // A zero vtable, or a slot whose four bytes cannot be read, returns false before any call and
  // leaves the ped where it stands.
  if (vtable == 0 || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(slot), 4)) return false;
  game::TeleportEntity(game::ReadVtableSlot(vtable, game::kEntityTeleportSlot), &ped->entity,
                       {point.x, point.y, point.z});
  return true;
}

void ZeroMoveSpeed(CPed* ped) { ped->moveSpeed = {0.0f, 0.0f, 0.0f}; }

void SetOnPlayer(CPed* ped, CPed* player) {
  game::ped::SetObjectiveTarget(ped, kAttackObjective, player);
  game::ped::TargetCall(ped, player);
}

void MarkFighting(CPed* ped) {
  ped->flags14E |= kFightFlag14E;
  ped->flags150 &= static_cast<uint8_t>(~kSpotFlag150);
}

void MarkAtSpot(CPed* ped) {
  ped->flags14E &= static_cast<uint8_t>(~kFightFlag14E);
  ped->flags150 |= kSpotFlag150;
}

float HorizontalDistanceSquared(const CPed* a, const CPed* b) {
  return core::HorizontalDistanceSquared(PedPosition(a), PedPosition(b));
}

}  // namespace club
