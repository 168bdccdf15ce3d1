/*
 * Reads and writes a club ped's position, heading and movement orders through the game's ped
 * fields and functions. It also reads the game's frame step and checks that a record's ped still
 * matches its pool handle before the ped is used.
 */
#include "club/club_ped.h"

#include <cmath>

#include "game/addresses.h"
#include "game/binding.h"
#include "game/functions.h"

namespace club {

Vec3 PedPosition(const CPed* ped) {
  const game::RwV3d& p = ped->entity.placement.pos;
  return {p.x, p.y, p.z};
}

void PlacePed(CPed* ped, Vec3 position) { ped->entity.placement.pos = {position.x, position.y, position.z}; }

void SetPedHeading(CPed* ped, float heading) {
  game::SetRotateZOnly(&ped->entity.placement, heading);
  // Both rotation fields are set so that the current and the wanted rotation agree with the turned
  // matrix.
  ped->rotationCur = heading;
  ped->rotationDest = heading;
}

void OrderPed(CPed* ped, const ClubPedOrder& order) {
  const game::RwV3d point{order.point.x, order.point.y, order.point.z};
  game::ped::SetObjective(ped, order.objective, point);
  game::ped::SetSeek(ped, point, order.seekDistance);
  game::ped::SetMoveState(ped, order.moveState);
}

float GameFrameStep() {
  const uintptr_t at = game::Resolve(game::Sym::TimerTimeStep);
  if (!at || !game::IsMemoryRangeReadable(reinterpret_cast<const void*>(at), sizeof(float))) return 0.0f;
  const float step = game::ReadGame<float>(at);
  // NaN, infinity, zero or a negative step all read as 0.
  return std::isfinite(step) && step > 0.0f ? step : 0.0f;
}

CPed* RecordPed(const ActorRecord& record, const game::PoolView* pool) {
  if (!record.ped || record.handle < 0 || !pool) return nullptr;
  // The address held in the handle's pool slot must equal the stored pointer. A slot that now
  // holds another ped gives null.
  return pool->Resolve(record.handle) == reinterpret_cast<uintptr_t>(record.ped) ? record.ped : nullptr;
}

}  // namespace club
