/*
 * Watches a city car each step for contacts with other vehicles and for a change from simple
 * status to physics. Both are counted in the shared city state and written as capped log lines.
 * MonitorCityCarContacts compares this step's hit entity, health and status with what the slot
 * kept from the previous call, then stores them, so it must see every step of the car.
 * DescribeCarTouches builds the touched list for the physics line.
 */
#include "city/car_contacts.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <optional>

#include "city/car_trace.h"
#include "city/city_probes.h"
#include "city/lane_geometry.h"
#include "city/spawn_point.h"
#include "city/state.h"
#include "core/log.h"
#include "game/binding.h"
#include "game/pool.h"

namespace city {

namespace {

constexpr float kContactHealthDrop = 5.0f;
constexpr uint64_t kContactRepeatMs = 1000;
constexpr uint32_t kCarEventLines = 60;
constexpr uint32_t kReverseLines = 150;
constexpr uint8_t kTouchedSlots = 6;
// The bytes of an entity read before it is described: up to its area byte.
constexpr size_t kEntityReadBytes = 0x60;

bool IsReadableEntity(const CEntity* entity) { return entity && game::IsReadableMemory(entity, kEntityReadBytes); }

}  // namespace

std::string DescribeCarTouches(const CVehicle* car) {
  std::string text(" touched=");
  // At most six touched entries are listed, and an entry whose memory cannot be read shows as
  // stale.
  const uint8_t n = std::min(car->collisionCount, kTouchedSlots);
  if (n == 0) return text.append("none");
  for (uint8_t k = 0; k < n; ++k) {
    if (k) text.push_back(',');
    const CEntity* entity = car->touched[k].get();
    if (!entity)
      text.append(DescribeEntity(nullptr));
    else if (IsReadableEntity(entity))
      text.append(DescribeEntity(entity));
    else
      text.append("stale");
  }
  return text;
}

void MonitorCityCarContacts(int32_t slotIndex, CitySlot& slot, CVehicle* car, uint64_t now) {
  CityState& city = City();
  CEntity* hit = car->lastHitEntity.get();
  const bool known = ProbeVehicleHealthLayout();
  // Without a known health layout, health is -1 and no drop is ever measured.
  const float health = known ? car->health : -1.0f;
  // A pointer the game left behind after freeing the entity counts as no
  // vehicle hit.
  const bool byVehicle = IsReadableEntity(hit) && EntityType(hit) == kEntityVehicle;
  const float drop = known && slot.lastHealth >= 0.0f ? slot.lastHealth - health : 0.0f;
  const uint64_t elapsed = now - slot.lastContactTime;
  const int32_t model = car->entity.modelIndex;
  const int32_t status = EntityStatus(&car->entity);

  // A contact counts when a vehicle hit is new. It also counts when the same hit cost more than 5
  // health at least 1 s after the last counted contact: lastHealth 1000 and health 993 give a drop
  // of 7.
  if (byVehicle && (hit != slot.lastHitEntity || (drop > kContactHealthDrop && elapsed >= kContactRepeatMs))) {
    ++city.counters.cityCarContacts;
    slot.lastContactTime = now;
    slot.lastHealth = health;
    if (slot.guard.reverseState == 1) {
      ++city.counters.contactsWhileReversing;
      slot.contactWhileReversing = true;
      if (city.logCounts.reverses < kReverseLines) {
        ++city.logCounts.reverses;
        core::LogLine("City car CONTACT while reversing slot=%d model=%d other=%s", slotIndex, model,
                      DescribeEntity(hit).c_str());
      }
    }
    if (city.logCounts.carEvents < kCarEventLines) {
      ++city.logCounts.carEvents;
      core::LogLine("City car contact slot=%d model=%d status=%d other=%s health=%f speed=%f released=%d", slotIndex,
                    model, status, DescribeEntity(hit).c_str(), static_cast<double>(health),
                    static_cast<double>(PlanarSpeedMs(car)), slot.released ? 1 : 0);
    }
  } else if (hit != slot.lastHitEntity || slot.lastHealth < 0.0f) {
    slot.lastHealth = health;
  }
  slot.lastHitEntity = hit;

  // Only the step from simple to physics counts, which needs lastStatus from the previous call.
  if (slot.lastStatus == kEntityStatusSimple && status == kEntityStatusPhysics) {
    ++city.counters.railToPhysics;
    if (city.logCounts.carEvents < kCarEventLines) {
      ++city.logCounts.carEvents;
      char head[320];
      // snprintf cuts a too-long head to the buffer; the touches and node tail are appended after
      // it.
      std::snprintf(head, sizeof(head),
                    "City car left the rails (physics) slot=%d model=%d lastHit=%s ageMs=%" PRIu64
                    " speed=%f temp=%u style=%u",
                    slotIndex, model, DescribeEntity(hit).c_str(), now - slot.spawnTime,
                    static_cast<double>(PlanarSpeedMs(car)), static_cast<unsigned>(static_cast<uint8_t>(car->tempAction)),
                    static_cast<unsigned>(static_cast<uint8_t>(car->drivingStyle)));
      std::string line(head);
      line.append(DescribeCarTouches(car));
      char tail[160];
      std::snprintf(tail, sizeof(tail), " nodes=%d>%d>%d uturn=%d nearestCar=%f", car->previousNode, car->currentNode,
                    car->nextNode, car->nextNode == car->previousNode ? 1 : 0,
                    static_cast<double>(NearestVehicleDistance(CityVec3{car->entity.placement.pos.x, car->entity.placement.pos.y, car->entity.placement.pos.z}, car)));
      line.append(tail);
      core::WriteLogLine(line);
    }
  }
  slot.lastStatus = status;
}

}  // namespace city
