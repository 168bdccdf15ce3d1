#include "taxi/native_drive.h"

namespace taxi {

// The native drive is not built yet: the cab is left to the game.
void DriveTaxi() {}

}  // namespace taxi
