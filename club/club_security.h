#pragma once
// Damage, the security response and the escort: the club's call-site hooks,
// the input lock of the outside panel, the door staff and each actor's
// response, run from the crowd driver.
#include "club/records.h"
#include "game/entity.h"

namespace club {

// The panel holds the input: the player's pad is blanked.
bool IsClubInputLocked();
// An escort walks the player out.
bool IsClubEscortActive();
// Installs the club's (and the taxi's) call-site hooks on its first call.
void InstallLocalCallSiteHooks();
void UpdateDoorStaff(CPed* player);
// The response of one live actor (a door-side actor out of the room too).
void UpdateClubActor(ActorRecord& record, CPed* player);

}  // namespace club
