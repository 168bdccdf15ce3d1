#pragma once
// The plug-in drives the cab itself along the latest drive step's route: no
// driver at the wheel, no autopilot. Each frame the motion decision chooses a
// speed and a yaw rate from the traffic round the cab, and they go into the
// cab as its move and turn speeds for the game's physics to carry out; the
// heading the physics fell short of is made up a little, contacts with other
// vehicles are logged, and so is what the drive does.
#include <cstdint>
#include <span>

#include "taxi/taxi_records.h"

namespace taxi {

// One frame of the drive at the given tick.
void DriveTaxi(uint64_t now);

// A frame of the taxi switched off: the drive drives no cab, but brakes the
// one it was moving on to a stop first.
void StopTaxiDrive(uint64_t now);

// The planner's log line of a pass event; the reverse, waiting and pass lines
// share 300 lines per drive state.
void LogTaxiPassEvent(int32_t event, const TaxiPassState& pass, float speed);

// The planner's road test of a shifted path in the game's world, around the
// local player.
bool IsPassPathDrivable(std::span<const Vec3> path, std::span<const Vec3> base);

}  // namespace taxi
