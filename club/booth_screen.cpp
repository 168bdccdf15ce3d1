#include "club/booth_screen.h"

namespace club {

// The booth screen arrives with the club's stage; until then nothing is shown or written.
void UpdateBoothScreen(const core::FrameContext&) {}

}  // namespace club
