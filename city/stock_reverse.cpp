/*
 * Clears the game's own reverse action on a city car unless the slot's guard is in reverse state
 * 1. Once the weave window has passed, it also puts an avoiding driving style back to stopping for
 * cars. Each cancel is counted, and a log line is written while the shared car-event log count is
 * below 60.
 */
#include "city/stock_reverse.h"

#include <string>

#include "city/car_trace.h"
#include "city/lane_geometry.h"
#include "city/state.h"
#include "core/log.h"
#include "game/functions.h"

namespace city {

namespace {
constexpr int8_t kTempActionNone = 0;
constexpr int8_t kTempActionReverse = 2;
constexpr int8_t kStyleStopForCars = 0;
constexpr int8_t kStyleAvoidCars = 2;
constexpr uint32_t kCarEventLines = 60;
}  // namespace

void CancelStockReverse(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* phase) {
  // Returns when the slot's guard is in reverse state 1 or when the car is not in the stock
  // reverse action, so only that action is ever cleared.
  if (slot.guard.reverseState == 1 || car->tempAction != kTempActionReverse) return;
  car->tempAction = kTempActionNone;
  // The weave allows the car to steer round others for a while; after it the
  // car goes back to stopping for them.
  if (car->drivingStyle == kStyleAvoidCars && slot.weaveUntil <= game::GameTimeMs())
    car->drivingStyle = kStyleStopForCars;
  CityState& city = City();
  ++city.counters.reverseCancels;
  ++city.counters.cityReversing;
  // Both counters rise on every cancel; only the log line is limited, and that limit is shared
  // with other car events.
  if (city.logCounts.carEvents >= kCarEventLines) return;
  ++city.logCounts.carEvents;
  const std::string lastHit = DescribeEntity(car->lastHitEntity.get());
  core::LogLine("City car reverse cancelled (stock TEMPACT_REVERSE, %s) slot=%d model=%d status=%d speed=%f lastHit=%s",
                phase, static_cast<int>(slotIndex), static_cast<int>(car->entity.modelIndex),
                static_cast<int>(EntityStatus(&car->entity)), static_cast<double>(PlanarSpeedMs(car)),
                lastHit.c_str());
}

}  // namespace city
