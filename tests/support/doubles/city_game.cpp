/*
 * Sets up the city's vehicle pool in the club's synthetic game and registers fakes for the zone
 * query, curve speed scale, curve point, nearest path node, road-system join and vehicle fire
 * routine. Each fake records its arguments in public vectors and answers from public fields a test
 * sets. AddCar takes a pool slot, stands the vehicle, adds it to the world and marks it on screen
 * through the club's sets. The game timer lives in game memory, and Step advances it in whole
 * milliseconds while carrying the fraction over.
 */
#include "tests/support/doubles/city_game.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/addresses.h"
#include "game/functions.h"
#include "tests/support/doubles/synthetic_pool.h"

namespace sim {

namespace {


uintptr_t At(game::Sym s) { return game::En10(s); }

// The club's world keeps its world and screen sets by ped pointer; a car
// is kept there under its own address.
const CPed* AsEntry(const CVehicle* car) { return reinterpret_cast<const CPed*>(car); }

}  // namespace

CityGame::CityGame(ClubGame& club, int32_t slots, uint32_t timerMs)
    : drivers(club), club_(club), slots_(slots) {
  SyntheticGame& game = club_.game();
  // MakePool fills entries_ and flags_; the pool's address goes into the game's vehicle-pool
  // variable so the game's code finds it.
  pool_ = MakePool(game, slots, game::kVehiclePoolEntrySize, entries_, flags_);
  game.WriteU32(At(game::Sym::VehiclePool), game::AddrOf(pool_));
  SetTimerMs(timerMs);
  // The probe sites receive their bytes at construction, before any test reads them.
  WriteProbeCode();
  game.RegisterFunction<void(game::RwV3d*, uint8_t*)>(
      At(game::Sym::ZoneInfoQuery),
      [this](game::RwV3d* at, uint8_t* record) {
        zoneQueries.push_back(*at);
        // zoneCar and zonePed answer when no zone matches. The first matching zone wins, with
        // half-open bounds: for a zone with minX 0 and maxX 10, x = 10 falls outside it.
        uint16_t car = zoneCar, ped = zonePed;
        for (const Zone& z : zones)
          if (at->x >= z.minX && at->x < z.maxX && at->y >= z.minY && at->y < z.maxY) {
            car = z.car;
            ped = z.ped;
            break;
          }
        // The car value goes at record offset 0 and the ped value at offset 44, two bytes each.
        std::memcpy(record, &car, 2);
        std::memcpy(record + 44, &ped, 2);
      },
      "zone info query");
  game.RegisterFunction<float(game::RwV3d*, game::RwV3d*, float, float, float, float)>(
      At(game::Sym::CurveSpeedScale),
      [this](game::RwV3d*, game::RwV3d*, float, float, float, float) { return curveScale; }, "curve speed scale");
  game.RegisterFunction<void(game::RwV3d*, game::RwV3d*, game::RwV3d*, game::RwV3d*, float, int32_t, game::RwV3d*,
                             game::RwV3d*)>(
      At(game::Sym::CurvePoint),
      [](game::RwV3d* a, game::RwV3d* b, game::RwV3d*, game::RwV3d*, float t, int32_t timeMs, game::RwV3d* point,
         game::RwV3d* speed) {
        // The point is linear in t, and the speed is the segment per timeMs: a=(0,0,0),
        // b=(100,0,0), t=0.25 and timeMs 2000 give point (25,0,0) and speed (0.05,0,0). A timeMs
        // of zero or less gives zero speed.
        const float per = timeMs > 0 ? 1.0f / static_cast<float>(timeMs) : 0.0f;
        *point = {a->x + t * (b->x - a->x), a->y + t * (b->y - a->y), a->z + t * (b->z - a->z)};
        *speed = {(b->x - a->x) * per, (b->y - a->y) * per, (b->z - a->z) * per};
      },
      "curve point");
  game.RegisterFunction<int32_t(void*, float, float, float, int32_t, float, int32_t, int32_t, int32_t, int32_t)>(
      At(game::Sym::NearestPathNode),
      [this](void*, float x, float y, float z, int32_t type, float within, int32_t, int32_t, int32_t, int32_t) {
        nearestQueries.push_back({x, y, z});
        // When nearestSearch is set it answers; otherwise the fixed nearestNode does.
        return nearestSearch ? nearestSearch({x, y, z}, type, within) : nearestNode;
      },
      "nearest path node");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::JoinRoadSystem), [this](CVehicle* car) { joins.push_back(car); }, "join the road system");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::VehicleFireRoutine),
      [this](CVehicle* car) {
        // fire.raw is copied at call time, so later changes to the car do not alter the record.
        fireCalls_.push_back({car, car->fire.raw});
      },
      "vehicle fire routine");
}

CVehicle* CityGame::AddCar(int16_t model, game::RwV3d position) {
  auto* car = reinterpret_cast<CVehicle*>(TakeSlot(entries_, flags_, slots_, game::kVehiclePoolEntrySize));
  // TakeSlot answers null when every slot is taken.
  if (!car) return nullptr;
  StandVehicle(car, model, position);
  // The default cruise is 12; AddDrivingCar sets its own afterwards.
  car->cruiseSpeed = 12;
  game::AddToWorld(&car->entity);
  club_.SetOnScreen(AsEntry(car), true);
  return car;
}

int32_t CityGame::HandleOf(const CVehicle* car) const {
  return HandleOfSlot(entries_, flags_, game::kVehiclePoolEntrySize, car);
}

void CityGame::FreeCar(const CVehicle* car) {
  FreeSlot(entries_, flags_, game::kVehiclePoolEntrySize, car);
}

// Only the game's pointer is zeroed; the pool's memory stays owned here.
void CityGame::RemovePool() { club_.game().WriteU32(At(game::Sym::VehiclePool), 0); }

void CityGame::SetOnScreen(const CVehicle* car, bool seen) { club_.SetOnScreen(AsEntry(car), seen); }

bool CityGame::InWorld(const CVehicle* car) const { return club_.InWorld(AsEntry(car)); }

// Links the car and the ped both ways without calling the seat placement fake, so the ped keeps
// its position.
void CityGame::SeatDriver(CVehicle* car, CPed* ped) {
  car->driver.set(ped);
  ped->vehicle.set(car);
  ped->inVehicle = 1;
}

void CityGame::WriteZoneInfoCode() {
  club_.game().Write(At(game::Sym::ZoneInfoQuery), {0x53, 0x56, 0x57, 0x83, 0xEC, 0x10, 0x8B, 0x7C, 0x24, 0x20, 0x6A,
                                                    0x01, 0x57, 0x8B, 0x5C, 0x24, 0x2C, 0xE8});
}

void CityGame::SetRoadDensityMultiplier(float value) {
  uint32_t bits;
  // The float's bits are copied unchanged rather than converted to an integer.
  std::memcpy(&bits, &value, 4);
  club_.game().WriteU32(At(game::Sym::RoadDensityMultiplier), bits);
}

void CityGame::WriteRailCode() {
  SyntheticGame& game = club_.game();
  game.Write(At(game::Sym::CurveSpeedScale), {0x83, 0xEC, 0x08, 0x8B, 0x54, 0x24, 0x0C, 0xD9, 0x44, 0x24, 0x18, 0xD9});
  game.Write(At(game::Sym::CurvePoint), {0x53, 0x56, 0x57, 0x55, 0x83, 0xEC, 0x20, 0x8B, 0x5C, 0x24, 0x40, 0xD9});
  const float thousand = 1000.0f;
  game.Write(At(game::Sym::CurveThousand), &thousand, 4);
}

void CityGame::WriteProbeCode() {
  SyntheticGame& game = club_.game();
  game.Write(At(game::Sym::BlowUpCarSite), {0xE9});
  game.Write(At(game::Sym::VehicleHealthLoad), {0xD9, 0x85, 0x04, 0x02, 0x00, 0x00});
  game.Write(At(game::Sym::VehicleFireLoad), {0x8B, 0x8D, 0xE8, 0x01, 0x00, 0x00});
  game.Write(At(game::Sym::AutomobileFix), {0x53, 0x55, 0x89, 0xCB, 0x83, 0xEC, 0x48, 0x8D, 0x8B, 0xA0, 0x02, 0x00, 0x00});
  for (game::Sym s : {game::Sym::NearPedListOperand1, game::Sym::NearPedListOperand2, game::Sym::NearPedListOperand3})
    game.WriteU32(At(s), 0x56C);
  for (game::Sym s : {game::Sym::NearPedCountOperand1, game::Sym::NearPedCountOperand2}) game.WriteU32(At(s), 0x594);
}

uint32_t CityGame::TimerMs() const { return club_.game().ReadU32(At(game::Sym::TimerTimeInMs)); }

void CityGame::SetTimerMs(uint32_t ms) { club_.game().WriteU32(At(game::Sym::TimerTimeInMs), ms); }

void CityGame::Step(float seconds) {
  // The fractional milliseconds carry over: two steps of 0.0125 s add 12 ms, keeping 0.5, and then
  // 13 ms.
  timerRemainder_ += static_cast<double>(seconds) * 1000.0;
  const double whole = std::floor(timerRemainder_);
  timerRemainder_ -= whole;
  // The unsigned addition wraps modulo 2^32.
  SetTimerMs(TimerMs() + static_cast<uint32_t>(whole));
}

}  // namespace sim
