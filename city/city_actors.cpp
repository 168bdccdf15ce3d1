/*
 * Lets the club side find and question the city traffic's actor records. RegisterCityActors hands
 * club three functions: a getter for the actor table, a lookup from a vehicle to its driver's
 * record, and a switch for the traffic. Every check compares a stored pointer with what its pool
 * handle resolves to now, so a freed and reused handle reads as gone. Slot i's driver is always
 * the entry kCityWalkerCount + i of CityActors.
 */
#include "city/city_actors.h"

#include <algorithm>
#include <array>

#include "city/state.h"
#include "club/actor_lookup.h"
#include "club/club_control.h"
#include "club/club_security.h"

namespace city {

namespace {

// Builds a new view on each call, so club sees the vector's size and storage as they are at that
// moment.
std::span<club::ActorRecord> CityActorTable() { return City().CityActors; }

// Size of the model buffer in CountDistinctActorModels, so no count goes above 64.
constexpr size_t kDistinctModelLimit = 64;

}  // namespace

namespace {
// Club control switches the traffic for the run; the INI keeps its value.
void SwitchCityTraffic(bool on) { City().ExperimentalLocalTraffic = on ? 1 : 0; }
}  // namespace

void RegisterCityActors() {
  club::SetCityActorSource(&CityActorTable);
  club::SetCityVehicleActorSource(&FindCityActorForVehicle);
  club::SetTrafficSwitchSink(&SwitchCityTraffic);
}

CPed* ResolvedActorPed(const club::ActorRecord& actor, const game::PoolView& peds) {
  if (!actor.ped) return nullptr;
  // A handle the pool has reused for another ped resolves to a different pointer, so the result is
  // null.
  return reinterpret_cast<CPed*>(peds.Resolve(actor.handle)) == actor.ped ? actor.ped : nullptr;
}

bool IsValidCityActor(const club::ActorRecord& actor, const game::PoolView& peds) {
  return !actor.removed && ResolvedActorPed(actor, peds) != nullptr;
}

bool PedSitsIn(const CPed* ped, const CVehicle* car) {
  return ped && car && ped->inVehicle && ped->vehicle.get() == car;
}

club::ActorRecord* FindCityActorForVehicle(const CEntity* entity) {
  if (!entity) return nullptr;
  const std::optional<game::PoolView> vehicles = game::ReadVehiclePool();
  if (!vehicles) return nullptr;
  CityState& city = City();
  const auto resolves = [&](int32_t handle, const CVehicle* car) {
    return reinterpret_cast<const CVehicle*>(vehicles->Resolve(handle)) == car;
  };
  for (size_t i = 0; i < city.CitySlots.size(); ++i) {
    const CitySlot& slot = city.CitySlots[i];
    if (!slot.car || &slot.car->entity != entity || !resolves(slot.handle, slot.car)) continue;
    // A vector too short for this slot's driver entry skips the slot, and the search moves on.
    if (city.CityActors.size() > kCityWalkerCount + i) return &city.CityActors[kCityWalkerCount + i];
  }
  for (const RetiredCar& retired : city.RetiredCars) {
    if (!retired.car || &retired.car->entity != entity || !resolves(retired.handle, retired.car)) continue;
    // Every retired car shares this one record, so each match overwrites its model, including for
    // a pointer handed out earlier.
    city.RetiredCarActor.model = retired.car->entity.modelIndex;
    return &city.RetiredCarActor;
  }
  return nullptr;
}

int32_t CountDistinctActorModels(int32_t first, int32_t last) {
  // Empty or reversed ranges count nothing, for example first=3 and last=3.
  if (first < 0 || first >= last) return 0;
  const std::optional<game::PoolView> peds = game::ReadPedPool();
  if (!peds) return 0;
  const std::vector<club::ActorRecord>& actors = City().CityActors;
  // For example, last=100 with 40 actors scans only 40.
  const size_t end = std::min(static_cast<size_t>(last), actors.size());
  std::array<int32_t, kDistinctModelLimit> models{};
  size_t count = 0;
  for (size_t j = static_cast<size_t>(first); j < end; ++j) {
    if (!IsValidCityActor(actors[j], *peds)) continue;
    const int32_t model = actors[j].ped->entity.modelIndex;
    if (std::find(models.begin(), models.begin() + count, model) != models.begin() + count) continue;
    // Once 64 models are stored, new models are dropped, so the result stays at 64.
    if (count < models.size()) models[count++] = model;
  }
  return static_cast<int32_t>(count);
}

}  // namespace city
