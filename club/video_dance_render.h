#pragma once

struct CPed;

namespace club {

// Ped-render event, "before" list, after OnPedRender: the club's video dances.
void VideoDanceRenderHook(CPed* ped);

}  // namespace club
