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

// What a frame of the drive does with the cabs it knows of.
enum class DriveHold : uint8_t {
  kDriveFound,   // drives the cab the steps find, the one it holds
  kDriveNewCab,  // takes the cab the steps find, from that cab's own motion
  kBrakeHeld,    // drives the cab it was moving towards speed 0
  kLetGo,        // drives nothing
};
struct DriveHoldSituation {
  bool switchedOff = false;  // the taxi is off
  bool overdue = false;      // no drive step for more than 3000 ms
  bool cabFound = false;     // the last routed step found a cab it may steer, at most 3000 ms ago
  bool foundIsHeld = false;  // ... and it is the cab the drive holds
  bool heldMoving = false;   // the held cab may be steered and the drive moves it
};
// A cab the drive moves is never let go of while it rolls: it is braked on
// until the drive has written speed 0, whatever ended its drive.
DriveHold ChooseDriveHold(const DriveHoldSituation& s);
// The reason the log gives for a brake: "taxi-off", "no-drive-step",
// "other-cab" or "cab-not-found".
const char* DriveBrakeReason(const DriveHoldSituation& s);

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
