#pragma once
struct CPed;
// Ped-render event, "after" list: the cosmetic smoking props.
void SmokingPropsRenderHook(CPed* ped);
