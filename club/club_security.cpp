#include "club/club_security.h"

namespace club {

// Security and the escort arrive with their own code; until then no hook is
// placed, the input is never locked, no escort runs and no actor responds.
bool IsClubInputLocked() { return false; }
bool IsClubEscortActive() { return false; }
void InstallLocalCallSiteHooks() {}
void UpdateDoorStaff(CPed*) {}
void UpdateClubActor(ActorRecord&, CPed*) {}

}  // namespace club
