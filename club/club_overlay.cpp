#include "club/club_overlay.h"

// The overlay arrives with the club; until then nothing is drawn.
void OnDrawClubOverlay() {}
