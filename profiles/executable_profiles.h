#pragma once
// The two supported game executables, 1.0 EN and Steam: their profiles, menu
// bindings, scenery light call sites and the checks of the start-up beyond
// the profile. Built into the plug-in and the offline checker alike.
#include <cstddef>
#include <cstdint>
#include <span>

#include "profiles/profile_types.h"

namespace profiles {

extern const ExecutableProfile ExecutableProfile10En;
extern const ExecutableProfile ExecutableProfileSteam;
// In report order: "1.0 EN", then "Steam".
std::span<const ExecutableProfile* const> ExecutableProfiles();

extern const MenuBinding MenuBinding10En;
extern const MenuBinding MenuBindingSteam;

constexpr size_t kSceneryLightCallSiteCount = 16;
// The scenery light and corona calls of a build, 16 rows in a fixed order.
std::span<const LightCallSite> SceneryLightCallSites(bool retail);

constexpr size_t kSceneryVtableCount = 8;
// The eight scenery vtables whose PreRender slot the plug-in replaces.
extern const uint32_t SceneryVtables10En[kSceneryVtableCount];
extern const uint32_t SceneryVtablesSteam[kSceneryVtableCount];

// Vtable slots as byte offsets.
constexpr uint32_t kPreRenderSlotOffset = 12 * 4;
constexpr uint32_t kRenderSlotOffset = 13 * 4;

// What the start-up proves of each build beyond its profile.
namespace startup_checks {

// The scenery PreRender that slot 12 of every scenery vtable holds.
constexpr uint32_t kRetailSceneryPreRender = 0x488810;
constexpr uint32_t kSteamSceneryPreRender = 0x4886F0;

// 1.0 EN: ground trace, building pool, vegetation wind, and the calls of the
// vegetation wind, its render helper and both menu-manager event sites.
extern const ProfileSignature kRetailSignatures[4];
extern const ProfileCallSite kRetailCalls[4];

// Steam, in the order the start-up tests them.
extern const ProfileSignature kSteamGroundTrace;
extern const ProfileSignature kSteamBuildingPool[2];
extern const ProfileCallSite kSteamVegetationWindCalls[2];
extern const ProfileSignature kSteamVegetationWind;
extern const ProfileSignature kSteamMenuManagerSites[2];

}  // namespace startup_checks

}  // namespace profiles
