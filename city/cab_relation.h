#pragma once
// Where a city car stands from a cab, and the texts and the line cap that
// the yield and its manoeuvres share.
#include <cstdint>
#include <string>

#include "city/lane_geometry.h"
#include "city/records.h"
#include "game/entity.h"

namespace city {

// The private cab's model; a cab is a car of it without a driver ped.
constexpr int16_t kCabModel = 188;

// Where the car stands from the cab: the cab is the reference.
LaneFrame CabRelation(const CabTrackRecord& cab, const CVehicle* car);

// " slot=.. model=.. ahead=.. lateral=.. cabSpeed=.. carSpeed=..": the tail
// of every yield line that names a cab.
std::string DescribeYieldRelation(int32_t slotIndex, const CVehicle* car, const LaneFrame& frame);

// "lane change", "pull over", "turn off", "no room", else "none".
const char* YieldModeName(int32_t mode);

// Whether a yield line may still be written (60 per run with the dead-end
// line); takes one when it may.
bool TakeYieldLine();

}  // namespace city
