/*
 * Defines the hook tables declared in hook_tables.h with built-in values: five transport rows, the
 * cutscene object vtable and its expected Render entry, and eight scenery vtables. The light call
 * list starts empty, and the three function addresses stay 0 until something assigns them.
 */
#include "profiles/hook_tables.h"

namespace profiles {

// Vehicle kind 2 has no row, so the kinds run 0, 1, 3, 4, 5.
std::array<TransportHookRow, 5> TransportHookTable = {{
    {0, 0x699D90, 0x589900, 0x5895C0},  // CAutomobile
    {1, 0x69A0B4, 0x5A53A0, 0x5A4C10},  // CBoat
    {3, 0x69B21C, 0x5AF4C0, 0x5AEFD0},  // CHeli
    {4, 0x69B3F8, 0x5B23C0, 0x5B23A0},  // CPlane
    {5, 0x6D6B04, 0x60A9B0, 0x60A970},  // CBike
}};

uint32_t CutsceneObjectVtable = 0x690594;
uint32_t CutsceneObjectExpectedRender = 0x4DFFF0;

std::array<uint32_t, kSceneryVtableCount> SceneryVtables = {0x68558C, 0x6855DC, 0x68A360, 0x68A5DC,
                                                            0x68E6BC, 0x6905E4, 0x6907A8, 0x69B9F4};

std::vector<LightCallSite> LightCallSiteList;

game::GameAddr RwFrameUpdateObjects = 0;
game::GameAddr RwFrameGetLTM = 0;
game::GameAddr SkinClumpHierarchyGetter = 0;

}  // namespace profiles
