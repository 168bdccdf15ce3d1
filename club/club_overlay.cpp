#include "club/club_overlay.h"

namespace club {

// The overlay arrives with the club; until then nothing is drawn.
void OnDrawClubOverlay() {}

}  // namespace club
