#include "tests/support/busy_city.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "city/city_dispatch.h"
#include "city/city_traffic.h"
#include "city/state.h"
#include "game/functions.h"
#include "game/pool.h"
#include "platform/host/host_platform.h"

namespace busycity {

namespace {

// The autopilot keeps its cars this far right of a street's middle.
constexpr float kLane = 3.0f;

// A city car of the layout: on the link between two junctions of the net
// (column, row), `along` metres from the first, at its cruise speed.
struct CarPlace {
  int32_t fromColumn, fromRow, toColumn, toRow;
  float along;
  uint8_t cruise;
};
// Round the player at junction (2, 0): three cars east on the street the
// cab comes up, two west, two on past the player, three on the cross
// street and two on the next one west.
constexpr CarPlace kCarPlaces[kCityCars] = {
    {1, 0, 2, 0, 20.0f, 10}, {1, 0, 2, 0, 45.0f, 10}, {1, 0, 2, 0, 70.0f, 9},  {3, 0, 2, 0, 20.0f, 10},
    {3, 0, 2, 0, 50.0f, 11}, {2, 0, 3, 0, 30.0f, 10}, {2, 0, 3, 0, 60.0f, 12}, {2, 0, 2, 1, 25.0f, 8},
    {2, 0, 2, 1, 60.0f, 10}, {2, 1, 2, 0, 30.0f, 9},  {1, 0, 1, 1, 40.0f, 10}, {1, 0, 1, 1, 70.0f, 11},
};

game::RwV3d Around(const CPed* player, uint32_t& seed, float minimum, float spread) {
  seed = seed * 1664525u + 1013904223u;
  const float angle = 6.2831853f * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  seed = seed * 1664525u + 1013904223u;
  const float distance = minimum + spread * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  const game::RwV3d& p = player->entity.placement.pos;
  return {p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), p.z};
}

CPed* Ped(cityworld::CityWorld& world, game::RwV3d at, int16_t model) {
  CPed* ped = world.AddPed(model);
  ped->entity.placement.pos = at;
  return ped;
}

// The near list of a ped: up to ten other peds of the pool.
void SetNear(CPed* ped, const std::vector<CPed*>& near) {
  auto* bytes = reinterpret_cast<uint8_t*>(ped);
  const int16_t count = static_cast<int16_t>(std::min<size_t>(near.size(), kNearSlots));
  for (int16_t k = 0; k < count; ++k) {
    const uint32_t address = game::AddrOf(near[static_cast<size_t>(k)]);
    std::memcpy(bytes + kNearList + 4u * static_cast<uint32_t>(k), &address, 4);
  }
  std::memcpy(bytes + kNearCount, &count, 2);
}

// A car of the autopilot on its link, where the autopilot would have
// brought it; it stays there while the autopilot's frame time is nil.
CVehicle* DrivingCar(BusyCity& s, int16_t model, const CarPlace& place) {
  const int32_t from = s.net->Junction(place.fromColumn, place.fromRow);
  const int32_t to = s.net->Junction(place.toColumn, place.toRow);
  CVehicle* car = s.control->AddDrivingCar(model, from, to, place.cruise);
  if (!car) return nullptr;
  const game::RwV3d a = s.net->Position(from), b = s.net->Position(to);
  const float length = std::hypot(b.x - a.x, b.y - a.y);
  const float fx = (b.x - a.x) / length, fy = (b.y - a.y) / length;
  car->entity.placement.pos = {a.x + fx * place.along + fy * kLane, a.y + fy * place.along - fx * kLane, a.z};
  car->entity.placement.right = {fy, -fx, 0.0f};
  car->entity.placement.up = {fx, fy, 0.0f};
  car->entity.placement.at = {0.0f, 0.0f, 1.0f};
  return car;
}

}  // namespace

BusyCity::BusyCity() {
  platform::host::SetTickMs(now);
  world = std::make_unique<cityworld::CityWorld>(kPedSlots, kVehicleSlots);
  cityworld::CityWorld& w = *world;
  const game::RwV3d street = sim::kCityStreetPoint;
  // The simulator's city: the player at junction (2, 0) of a 4 by 3 net,
  // blocks between the streets.
  w.city.WriteZoneInfoCode();
  w.city.WriteRailCode();
  net = std::make_unique<roadnet::RoadNet>(w.city, w.game(), 4, 3,
                                           game::RwV3d{street.x - 2 * roadnet::RoadNet::kSpacing, street.y, street.z});
  update = std::make_unique<sim::CityUpdateGame>(w.game());
  ground = std::make_unique<sim::CityWorldGame>(w, w.city, net.get());
  ground->AddBlocksBetweenStreets(4, 3);
  sight = std::make_unique<sim::CitySupervisionGame>(w, w.city);
  for (const sim::CityWorldGame::Box& b : ground->buildings)
    sight->blocks.push_back({b.minX, b.minY, b.maxX, b.maxY, b.minZ, b.maxZ, ground->building()});
  control = std::make_unique<sim::CityControlGame>(w.game(), w.city, net.get());
  control->InstallVcmpHandler();
  control->stockCalls.reserve(64);
  control->handlerCalls.reserve(64);
  city::CityState& c = city::City();
  c.CityActors.resize(city::kCityActorCount);
  // The spawners have nothing to do at these counts; stand-ins keep the
  // upkeep's measure to the upkeep.
  c.spawners.car = [](CPed*, uint64_t) { return false; };
  c.spawners.walker = [](CPed*) {};
  c.tick.nextStatus = std::numeric_limits<uint64_t>::max();
  for (int32_t i = 0; i < kCityCars; ++i) {
    CVehicle* car = DrivingCar(*this, static_cast<int16_t>(130 + i), kCarPlaces[i]);
    if (!car) return;
    update->Equip(car);
    car->doorLock = 3;
    cars.push_back(car);
    city::CitySlot& slot = c.CitySlots[static_cast<size_t>(i)];
    slot.car = car;
    slot.handle = w.city.HandleOf(car);
    slot.spawnTime = now - 60000;
    slot.settled = true;
    CPed* driver = Ped(w, car->entity.placement.pos, static_cast<int16_t>(20 + i % 6));
    driver->pedState = 50;
    driver->byte160 = 3;
    w.city.SeatDriver(car, driver);
    club::ActorRecord& a = c.CityActors[static_cast<size_t>(city::kCityWalkerCount + i)];
    a.ped = driver;
    a.handle = w.HandleOf(driver);
    a.model = driver->entity.modelIndex;
  }
  // A cab coming up the street behind the three eastbound cars, and one
  // standing at the kerb of the cross street.
  cab = std::make_unique<sim::CityYieldGame>(w.city, game::RwV3d{street.x - 190.0f, street.y - kLane, street.z},
                                             game::RwV3d{street.x - 5.0f, street.y - kLane, street.z}, 10.0f);
  if (CVehicle* standing = w.city.AddCar(kCabModel, {street.x + 6.0f, street.y + 40.0f, street.z}))
    update->Equip(standing);
  if (cab->cab()) update->Equip(cab->cab());
  uint32_t seed = 4711;
  for (int32_t i = 0; i < kOtherVehicles; ++i) {
    CVehicle* v = w.city.AddCar(static_cast<int16_t>(150 + i % 20), Around(w.player, seed, 10.0f, 150.0f));
    update->Equip(v);
  }
  for (int32_t j = 0; j < city::kCityWalkerCount; ++j) {
    CPed* walker = Ped(w, Around(w.player, seed, 5.0f, 100.0f), static_cast<int16_t>(30 + j % 8));
    club::ActorRecord& a = c.CityActors[static_cast<size_t>(j)];
    a.ped = walker;
    a.handle = w.HandleOf(walker);
    a.model = walker->entity.modelIndex;
  }
  for (int32_t j = 0; j < kOtherPeds; ++j)
    Ped(w, Around(w.player, seed, 5.0f, 150.0f), static_cast<int16_t>(40 + j % 10));
  // Every ped's near list holds the next peds of the pool.
  std::vector<CPed*> peds;
  for (int32_t i = 0; i < kPedSlots; ++i)
    if (CPed* p = w.PedAt(i); p && !(w.pool().flags.get()[i] & game::kPoolSlotFree)) peds.push_back(p);
  for (size_t k = 0; k < peds.size(); ++k) {
    std::vector<CPed*> near;
    for (size_t n = 1; n <= 6; ++n) near.push_back(peds[(k + n) % peds.size()]);
    SetNear(peds[k], near);
  }
  // The first frames install the dispatch, decide the probes and grow
  // whatever grows once; the cab laps the street a few times with the cars
  // stepping, so the yields' lines and once-only paths are behind us.
  for (int k = 0; k < 50; ++k) Tick(k % 10 == 0);
  for (int k = 0; k < 3000; ++k) {
    Tick(k % 12 == 0);
    ControlStep();
  }
}

void BusyCity::Advance() {
  world->city.drivers.ClearCalls();
  world->city.zoneQueries.clear();
  world->city.nearestQueries.clear();
  ground->frustumQuestions.clear();
  now += kFrameMs;
  platform::host::SetTickMs(now);
  world->city.Step(static_cast<float>(kFrameMs) / 1000.0f);
  cab->Step(static_cast<float>(kFrameMs) / 1000.0f);
}

void BusyCity::Tick(bool upkeep) {
  city::CityState& c = city::City();
  c.tick.nextUpkeep = upkeep ? 0 : std::numeric_limits<uint64_t>::max();
  c.tick.nextSpawnStep = 0;
  city::TickCityTraffic();
  Advance();
}

void BusyCity::ControlStep() {
  ++city::City().tick.processPulses;
  control->stockCalls.clear();
  for (CVehicle* car : cars) city::CityProcessControlHook(car);
  Advance();
}

bool BusyCity::AsLaidOut() const {
  const city::CityState& c = city::City();
  if (cars.size() != static_cast<size_t>(kCityCars) || !cab->cab() || !c.CityDispatchInstalled) return false;
  for (const city::CitySlot& slot : c.CitySlots)
    if (!slot.car || slot.parked || slot.released) return false;
  for (const CVehicle* car : cars)
    if (!city::IsLiveCityCar(car)) return false;
  return true;
}

}  // namespace busycity
