#pragma once
// City cars make way for the private cab. The city never asks the taxi: a
// cab is a car of model 188 without a driver ped, found in the game's
// vehicle pool near the player every frame. A city car with such a cab
// coming up behind changes lane, pulls over to the kerb, turns off, or, when
// it cannot, keeps going and lets the cab by. The sideways part is an offset
// laid onto the car's matrix after the stock control step and taken off
// again before the next one, so the game's autopilot never sees it.
#include <cstdint>
#include <string>

#include "city/lane_geometry.h"
#include "city/records.h"
#include "game/entity.h"

namespace city {

constexpr int16_t kCabModel = 188;

// Rebuilds the cab table (at most 4, within 150 m of the player) and the
// cabs' samples; empty without a player or a vehicle pool.
void TrackCabs(CPed* player);

// Where the car stands from the cab: the cab is the reference.
LaneFrame CabRelation(const CabTrackRecord& cab, const CVehicle* car);

// One yield step of a live city car, after the stock control step; link
// and node are the car's current ones as read before that step.
void YieldToCab(int32_t slotIndex, CitySlot& slot, CVehicle* car, int32_t linkBefore, int32_t nodeBefore);

// Ends a running yield for the reason given ("physics", "cab gone", "cab
// passed", "timeout", "cab not behind", "released"); nothing when none runs.
void EndCabYield(int32_t slotIndex, CitySlot& slot, CVehicle* car, const char* reason);

// Before the stock control step: puts the car's matrix back as it was
// before its offset was laid on, or, when the game moved the car meanwhile,
// forgets the offset.
void DropStaleYieldOffset(CitySlot& slot, CVehicle* car);

// " slot=.. model=.. ahead=.. lateral=.. cabSpeed=.. carSpeed=..": the tail
// of every yield line that names a cab.
std::string DescribeYieldRelation(int32_t slotIndex, const CVehicle* car, const LaneFrame& frame);

// "lane change", "pull over", "turn off", "no room", else "none".
const char* YieldModeName(int32_t mode);

// Whether a yield line may still be written (60 per run with the dead-end
// line); takes one when it may.
bool TakeYieldLine();

}  // namespace city
