#pragma once
// Drawing event, "after" list: the club overlay.

namespace club {

void OnDrawClubOverlay();

}  // namespace club
