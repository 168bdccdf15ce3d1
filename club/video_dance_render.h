#pragma once
struct CPed;
// Ped-render event, "before" list, after OnPedRender: the club's video dances.
void VideoDanceRenderHook(CPed* ped);
