#pragma once
// Deleting a ped the plug-in created. Club and city peds are never deleted
// (they are hidden and reused); this is for a ped whose owner is done with
// it for good.
//
// Two game calls may fault inside a ped the game has already half torn down:
// its removal from the world and its deleting destructor. Each runs inside a
// structured exception frame whose filter logs the fault and then declines
// it, so the exception reaches the enclosing handlers exactly as if the
// frame were not there. Resuming inside a half-destroyed ped would be worse
// than the fault.
#include "game/entity.h"
#include "platform/diagnostics.h"

namespace club {

// Restores every render-time deformation first, logs the ped, takes it out
// of the world, clears a fire pointer that is not readable or burns another
// entity, and runs its deleting destructor. Null does nothing. A ped that is
// not readable, or whose vtable holds no readable deleting destructor, is
// refused with a log line and left as it is.
void RemoveOwnedPed(CPed* ped);

// The two guarded steps.
void UnlinkOwnedPedGuarded(CPed* ped);
void DeleteOwnedPedGuarded(CPed* ped);

// The guards' filter: logs the phase, the ped, the exception and the ped's
// fire field (0 unless the ped is readable and the layout ready).
void OwnedPedCleanupFilter(const platform::ExceptionFacts& facts, CPed* ped, const char* phase);

}  // namespace club
