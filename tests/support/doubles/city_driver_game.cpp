/*
 * Registers recording fakes for the game's seat, matrix, frame, after-move, driver and passenger
 * removal, out-of-car and wander routines in the club's synthetic game. Each fake appends a Call
 * (a name and the object it ran on) to calls_, in call order, until ClearCalls empties it. The
 * seat fake also moves the ped onto its vehicle's seat, and the two removal fakes clear the
 * vehicle's pointers, so tests see both the order of calls and their effects.
 */
#include "tests/support/doubles/city_driver_game.h"

#include <utility>

#include "game/addresses.h"

namespace sim {

namespace {

// Resolves a symbol through game::En10 to the address each fake is registered at.
uintptr_t At(game::Sym s) { return game::En10(s); }

// The entity whose placement matrix (4 bytes into it) is this.
const void* OwnerOfMatrix(const void* matrix) { return static_cast<const uint8_t*>(matrix) - 4; }

}  // namespace

CityDriverGame::CityDriverGame(ClubGame& club) {
  SyntheticGame& game = club.game();
  game.RegisterFunction<void(CPed*)>(
      At(game::Sym::PedPlaceInSeat),
      [this](CPed* ped) {
        // The call is recorded before the checks, so it is logged even when the ped has no vehicle
        // or seat is empty.
        Record("seat", ped);
        const CVehicle* car = ped->vehicle.get();
        if (!car || !seat) return;
        const game::RwMatrix& m = car->entity.placement;
        // The seat offset is taken along the car's right, up and at rows from its position: a car
        // at (10,0,0) with rows (1,0,0), (0,1,0), (0,0,1) and seat (0.5,1,0) puts the ped at
        // (10.5,1,0).
        ped->entity.placement.pos = {m.pos.x + seat->x * m.right.x + seat->y * m.up.x + seat->z * m.at.x,
                                     m.pos.y + seat->x * m.right.y + seat->y * m.up.y + seat->z * m.at.y,
                                     m.pos.z + seat->x * m.right.z + seat->y * m.up.z + seat->z * m.at.z};
      },
      "ped seat placement");
  game.RegisterFunction<void(void*)>(
      At(game::Sym::MatrixUpdateRw), [this](void* matrix) { Record("matrix", OwnerOfMatrix(matrix)); },
      "CMatrix::UpdateRW");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityUpdateRwFrame), [this](CEntity* entity) { Record("frame", entity); },
      "CEntity::UpdateRwFrame");
  game.RegisterFunction<void(CEntity*)>(
      At(game::Sym::EntityAfterMove), [this](CEntity* entity) { Record("after move", entity); },
      "entity routine after a move");
  game.RegisterFunction<void(CVehicle*)>(
      At(game::Sym::VehicleRemoveDriver),
      [this](CVehicle* car) {
        Record("remove driver", car);
        // Only the raw pointer is cleared; the ped's own vehicle link is left as it was.
        car->driver.raw = 0;
      },
      "vehicle driver removal");
  game.RegisterFunction<void(CVehicle*, CPed*)>(
      At(game::Sym::VehicleRemovePassenger),
      [this](CVehicle* car, CPed* ped) {
        Record("remove passenger", car);
        // The loop does not stop at a match, so a ped in several seats is cleared from each, and
        // the count drops once per seat but never below zero.
        for (game::Ptr32<CPed>& seatOf : car->passengers) {
          if (seatOf.get() != ped) continue;
          seatOf.raw = 0;
          if (car->passengerCount > 0) --car->passengerCount;
        }
      },
      "vehicle passenger removal");
  game.RegisterFunction<void(CPed*, int32_t)>(
      At(game::Sym::PedOutOfCarRoutine1),
      [this](CPed* ped, int32_t value) { Record("out 1 " + std::to_string(value), ped); }, "ped out-of-car routine 1");
  game.RegisterFunction<void(CPed*)>(
      At(game::Sym::PedOutOfCarRoutine2), [this](CPed* ped) { Record("out 2", ped); }, "ped out-of-car routine 2");
  game.RegisterFunction<void(CPed*, int32_t)>(
      At(game::Sym::PedSetWanderDirection),
      [this](CPed* ped, int32_t direction) { Record("wander " + std::to_string(direction), ped); },
      "ped wander direction");
}

std::vector<std::string> CityDriverGame::CallNames() const {
  std::vector<std::string> names;
  names.reserve(calls_.size());
  // Names keep the recorded order.
  for (const Call& c : calls_) names.push_back(c.name);
  return names;
}

void CityDriverGame::Record(std::string name, const void* object) { calls_.push_back({std::move(name), object}); }

}  // namespace sim
