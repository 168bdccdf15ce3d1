#pragma once
// The native drive of the cab along the latest drive step's route.

namespace taxi {

// One frame of the drive.
void DriveTaxi();

}  // namespace taxi
