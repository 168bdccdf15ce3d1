/*
 * Supplies helpers for the cab yield code: a car's lane frame relative to a cab, the tail text of
 * yield log lines, the yield mode names, and a cap of 60 yield log lines counted in the shared
 * city state.
 */
#include "city/cab_relation.h"

#include <cmath>
#include <cstdio>

#include "city/lane_geometry.h"
#include "city/state.h"

namespace city {

namespace {

constexpr uint32_t kYieldLines = 60;

}  // namespace

LaneFrame CabRelation(const CabTrackRecord& cab, const CVehicle* car) {
  const game::RwV3d& p = car->entity.placement.pos;
  // The car's forward direction is taken from the matrix's up axis.
  const game::RwV3d& forward = car->entity.placement.up;
  const float speed = PlanarSpeedMs(car);
  return ComputeLaneFrame(cab.x, cab.y, cab.headingX, cab.headingY, cab.speed, p.x, p.y, forward.x, forward.y,
                          std::isfinite(speed) ? speed : 0.0f);
}

std::string DescribeYieldRelation(int32_t slotIndex, const CVehicle* car, const LaneFrame& frame) {
  char text[192];
  std::snprintf(text, sizeof text, " slot=%d model=%d ahead=%f lateral=%f cabSpeed=%f carSpeed=%f", slotIndex,
                car->entity.modelIndex, static_cast<double>(frame.ahead), static_cast<double>(frame.lateral),
                static_cast<double>(frame.referenceSpeed), static_cast<double>(frame.otherSpeed));
  return text;
}

const char* YieldModeName(int32_t mode) {
  switch (mode) {
    case 1: return "lane change";
    case 2: return "pull over";
    case 3: return "turn off";
    case 4: return "no room";
    default: return "none";
  }
}

bool TakeYieldLine() {
  CityState& city = City();
  // Once the counter reaches 60, every later call returns false.
  if (city.logCounts.yields >= kYieldLines) return false;
  ++city.logCounts.yields;
  return true;
}

}  // namespace city
