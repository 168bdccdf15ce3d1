#pragma once
// Drawing event, "after" list: the club overlay.
void OnDrawClubOverlay();
