#include "city/city_hide.h"

#include "bounce/render_restore.h"
#include "city/city_actors.h"
#include "city/city_probes.h"
#include "city/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/functions.h"
#include "game/pool.h"

namespace city {

namespace {

// Bytes of a fire object the game's fire routine reads.
constexpr size_t kFireObjectReach = 24;

void ClearShownFlags(CEntity& entity) {
  entity.flags52 &= static_cast<uint8_t>(~kEntityVisibleFlag);
  entity.flags51 &= static_cast<uint8_t>(~kEntityCollisionFlag);
}

void TakeOutOfWorld(CEntity& entity) {
  game::RemoveFromWorld(&entity);
  ClearShownFlags(entity);
}

// A fire pointer the game's routine may follow: a readable fire object that
// burns this very car. Anything else (stale, foreign, unreadable) is cleared
// so that the routine never follows it.
void KeepOnlyOwnFire(CVehicle* car) {
  const CFire* fire = car->fire.get();
  if (!fire) return;
  if (game::IsReadableMemory(fire, kFireObjectReach) && fire->entity.get() == &car->entity) return;
  car->fire.raw = 0;
}

void UnlinkFromCar(CPed* ped, CVehicle* car) {
  if (car->driver.get() == ped) car->driver.raw = 0;
  for (game::Ptr32<CPed>& seat : car->passengers) {
    if (seat.get() != ped) continue;
    seat.raw = 0;
    if (car->passengerCount > 0) --car->passengerCount;
  }
  ped->inVehicle = 0;
  ped->vehicle.raw = 0;
}

}  // namespace

void HideCityActor(club::ActorRecord& actor) {
  if (actor.removed || !actor.ped) return;
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!peds || !IsValidCityActor(actor, *peds)) return;
  bounce::RestoreRenderFrames();
  TakeOutOfWorld(actor.ped->entity);
  actor.removed = 1;
}

void ParkSlotCar(CitySlot& slot) {
  if (!slot.car || slot.parked) return;
  TakeOutOfWorld(slot.car->entity);
  slot.parked = true;
}

void HideCityCar(CitySlot& slot, club::ActorRecord& driver) {
  HideCityActor(driver);
  ParkSlotCar(slot);
}

void RetireCityCar(int32_t slotIndex, CitySlot& slot, club::ActorRecord& driver, const char* why) {
  CVehicle* car = slot.car;
  if (!car) return;
  bounce::RestoreRenderFrames();
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  CPed* ped = peds ? ResolvedActorPed(driver, *peds) : nullptr;
  if (PedSitsIn(ped, car)) {
    UnlinkFromCar(ped, car);
    HideCityActor(driver);
  }
  // Without the stock vehicle layout neither the fire pointer nor the fire
  // routine (which follows it) is safe to touch; the game keeps the fire.
  if (ProbeVehicleHealthLayout()) {
    KeepOnlyOwnFire(car);
    game::ExtinguishVehicleFire(car);
  }
  if (!slot.parked) game::RemoveFromWorld(&car->entity);
  ClearShownFlags(car->entity);
  car->moveSpeed = {};
  car->turnSpeed = {};
  CityState& city = City();
  city.RetiredCars.push_back({car, slot.handle});
  ++city.counters.retiredTotal;
  core::LogLine("City traffic retired (parked, never reused) why=%s reason=%s slot=%d model=%d status=%d", why,
                ReleaseReasonText(slot.releaseReason), slotIndex, car->entity.modelIndex, EntityStatus(&car->entity));
  slot = CitySlot{};
}

}  // namespace city
