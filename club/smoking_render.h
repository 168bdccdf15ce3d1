#pragma once

struct CPed;

namespace club {

// Ped-render event, "after" list: the cosmetic smoking props.
void SmokingPropsRenderHook(CPed* ped);

}  // namespace club
