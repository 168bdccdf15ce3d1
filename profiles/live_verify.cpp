// Verification of the running game executable over live game memory.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "core/log.h"
#include "game/binding.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "profiles/verified_build.h"
#include "profiles/verify.h"

namespace profiles {

namespace {

// Reads the running game at rebased build addresses. Memory that is not
// committed and readable reads as zeros, which no check accepts, so a
// damaged or foreign image is refused rather than faulting the game.
class LiveImageReader {
 public:
  // Readers are asked for at most 16 bytes, so the 16-byte zero buffer covers any refused range.
  const uint8_t* Bytes(uint32_t address, size_t length) {
    uintptr_t p = game::RebaseGameAddress(address);
    if (!game::IsMemoryRangeReadable(reinterpret_cast<const void*>(p), length)) return zeros_;
    return reinterpret_cast<const uint8_t*>(p);
  }
  // Rebasing makes the expected entry match what the loaded image holds in its vtable slots.
  uint32_t Entry(uint32_t address) { return static_cast<uint32_t>(game::RebaseGameAddress(address)); }

 private:
  uint8_t zeros_[16] = {};
};

// Stops at the first row that fails.
bool AllSignaturesMatch(LiveImageReader& reader, std::initializer_list<const ProfileSignature*> rows) {
  for (const ProfileSignature* row : rows)
    if (!detail::SignatureMatches(reader, *row)) return false;
  return true;
}

bool AllCallsReach(LiveImageReader& reader, std::initializer_list<const ProfileCallSite*> rows) {
  for (const ProfileCallSite* row : rows)
    if (!detail::CallReaches(reader, row->site, row->target)) return false;
  return true;
}

// Logs the text and returns false, so a check can refuse and exit with a single return.
bool Refuse(const char* text) {
  core::WriteLogLine(text);
  return false;
}

// Both verification paths call this only after their last check passes, so these addresses stay 0
// when a build is refused.
void ResolveRenderWareFunctions(VerifiedBuild& build) {
  build.RwFrameUpdateObjects = static_cast<game::GameAddr>(game::Resolve(game::Sym::RwFrameUpdateObjects));
  build.RwFrameGetLTM = static_cast<game::GameAddr>(game::Resolve(game::Sym::RwFrameGetLTM));
  build.SkinClumpHierarchyGetter = static_cast<game::GameAddr>(game::Resolve(game::Sym::SkinClumpHierarchyGetter));
}

// Runs before any profile check, so its outcome stands whatever those checks decide. A Steam
// mismatch leaves ActiveMenuBinding as it was, which is null in a fresh build.
void SettleMenuBinding(VerifiedBuild& build, LiveImageReader& reader, bool retail) {
  const MenuBinding& binding = retail ? MenuBinding10En : MenuBindingSteam;
  std::string message;
  if (MatchMenuBinding(binding, reader, message)) {
    build.ActiveMenuBinding = &binding;
    core::WriteLogLine(std::string("Quorlatine menu verified for ") + binding.name);
  } else if (retail) {
    // 1.0 EN keeps its menu: the profile proves the build, and the usual
    // cause of a difference here is another module's font or HUD hook.
    build.ActiveMenuBinding = &binding;
    core::WriteLogLine("Quorlatine menu kept on 1.0 EN despite: " + message);
  } else {
    core::WriteLogLine("Quorlatine menu disabled (F11 opens the music picker): " + message);
  }
}

// MatchProfile proves the vehicle vtables, cutscene slots, call sites, signatures and profile
// lights. Only then are the 1.0 EN addresses copied over the Steam defaults, and the scenery
// slots, scenery light calls and retail signatures are checked against them.
bool VerifyRetailExecutable(VerifiedBuild& build, LiveImageReader& reader) {
  const ExecutableProfile& profile = ExecutableProfile10En;
  std::string message;
  if (!MatchProfile(profile, reader, message)) {
    core::WriteLogLine(message);
    return false;
  }

  // Table rows and profile vehicles share one order (CAutomobile, CBoat, CHeli, CPlane, CBike), so
  // index i pairs them. The kind numbers are left as they are.
  for (size_t i = 0; i < build.TransportHookTable.size(); ++i) {
    build.TransportHookTable[i].vtable = profile.vehicles[i].vtable;
    build.TransportHookTable[i].expectedPreRender = profile.vehicles[i].preRender;
    build.TransportHookTable[i].expectedRender = profile.vehicles[i].render;
  }
  build.CutsceneObjectVtable = profile.cutsceneVtable;
  build.CutsceneObjectExpectedRender = profile.cutsceneRender;
  for (size_t i = 0; i < build.SceneryVtables.size(); ++i) build.SceneryVtables[i] = SceneryVtables10En[i];

  for (uint32_t vtable : build.SceneryVtables)
    if (!detail::SlotHolds(reader, vtable, kPreRenderSlotOffset, startup_checks::kRetailSceneryPreRender))
      return Refuse("retail scenery vtable mismatch");

  for (const LightCallSite& row : SceneryLightCallSites(true))
    if (!detail::CallReaches(reader, row.site, row.target)) return Refuse("retail scenery light call mismatch");

  using namespace startup_checks;
  // Because of short-circuiting, the four calls are tested only once all four signatures match.
  if (!AllSignaturesMatch(reader, {&kRetailSignatures[0], &kRetailSignatures[1], &kRetailSignatures[2],
                                   &kRetailSignatures[3]}) ||
      !AllCallsReach(reader, {&kRetailCalls[0], &kRetailCalls[1], &kRetailCalls[2], &kRetailCalls[3]}))
    return Refuse("retail scenery/menu signature mismatch");

  ResolveRenderWareFunctions(build);
  return true;
}

// The numbers are 1-based indexes into the Steam profile's signatures. For example, {7, 8} tests
// signatures[6] and signatures[7].
bool SteamSignatures(LiveImageReader& reader, std::initializer_list<int> numbers) {
  for (int n : numbers)
    if (!detail::SignatureMatches(reader, ExecutableProfileSteam.signatures[n - 1])) return false;
  return true;
}

}  // namespace

// Refuses any version other than 1.0 EN or Steam. It then records the build and its profile,
// builds the light list, settles the menu binding and hands off to the path for that build.
bool VerifyExecutableProfile(VerifiedBuild& build) {
  int version = game::QueryGameVersion();
  if (version != game::kGameVersion10En && version != game::kGameVersionSteam)
    return Refuse("unsupported executable; requires Steam or 1.0 EN");

  bool retail = version == game::kGameVersion10En;
  build.IsRetailExecutable = retail;
  build.ActiveProfile = retail ? &ExecutableProfile10En : &ExecutableProfileSteam;
  const ExecutableProfile& profile = *build.ActiveProfile;

  // assign replaces any earlier rows, so calling this again does not duplicate them. The list ends
  // up holding the profile's lightCount rows followed by 16 scenery rows.
  build.LightCallSiteList.assign(profile.lights, profile.lights + profile.lightCount);
  auto scenery = SceneryLightCallSites(retail);
  build.LightCallSiteList.insert(build.LightCallSiteList.end(), scenery.begin(), scenery.end());

  LiveImageReader reader;
  SettleMenuBinding(build, reader, retail);

  // The Steam path reads the transport, cutscene and scenery tables from the build as they stand,
  // so they must still hold their Steam defaults.
  if (!retail) return VerifySteamExecutable(build);
  return VerifyRetailExecutable(build, reader);
}

bool VerifySteamExecutable(VerifiedBuild& build) {
  using namespace startup_checks;
  // The version is checked again here, so this path also refuses another build when it is called
  // directly.
  if (game::QueryGameVersion() != game::kGameVersionSteam)
    return Refuse("unsupported executable: this build targets GAME_STEAM only");

  LiveImageReader reader;
  const ExecutableProfile& profile = ExecutableProfileSteam;

  // Each group is refused with its own message at the first mismatch, in the order the checks
  // appear.
  if (!detail::SignatureMatches(reader, kSteamGroundTrace))
    return Refuse("ground trace signature mismatch; hooks disabled");

  if (!AllSignaturesMatch(reader, {&kSteamBuildingPool[0], &kSteamBuildingPool[1]}))
    return Refuse("building pool signatures differ from verified Steam executable; hooks disabled");

  for (uint32_t vtable : build.SceneryVtables)
    if (!detail::SlotHolds(reader, vtable, kPreRenderSlotOffset, kSteamSceneryPreRender))
      return Refuse("vegetation PreRender vtable differs from verified Steam executable; hooks disabled");

  if (!AllCallsReach(reader, {&kSteamVegetationWindCalls[0], &kSteamVegetationWindCalls[1]}) ||
      !detail::SignatureMatches(reader, kSteamVegetationWind))
    return Refuse("vegetation wind callsite differs from verified Steam executable; hooks disabled");

  for (const TransportHookRow& row : build.TransportHookTable)
    if (!detail::SlotHolds(reader, row.vtable, kPreRenderSlotOffset, row.expectedPreRender) ||
        !detail::SlotHolds(reader, row.vtable, kRenderSlotOffset, row.expectedRender))
      return Refuse("transport vtable differs from verified Steam executable; hooks disabled");

  // Slots 2 and 6 are given as byte offsets 8 and 24. Slot 13 is compared with the build's
  // expected Render entry.
  if (!detail::SlotHolds(reader, build.CutsceneObjectVtable, 2 * 4, profile.cutsceneDestructor) ||
      !detail::SlotHolds(reader, build.CutsceneObjectVtable, 6 * 4, profile.cutsceneDeleteRwObject) ||
      !detail::SlotHolds(reader, build.CutsceneObjectVtable, kRenderSlotOffset, build.CutsceneObjectExpectedRender) ||
      !AllCallsReach(reader, {&profile.callSites[0], &profile.callSites[1]}) ||
      !SteamSignatures(reader, {1, 2, 3, 4, 5, 6}))
    return Refuse("cutscene/door interaction signature mismatch; hooks disabled");

  // Checks the third profile call site.
  if (!AllCallsReach(reader, {&profile.callSites[2]}))
    return Refuse("PreRender/occupant render differs from verified executable; hooks disabled");

  // An empty list, as when nothing filled it before this call, passes without any check.
  for (const LightCallSite& row : build.LightCallSiteList)
    if (!detail::CallReaches(reader, row.site, row.target))
      return Refuse("automobile light callsite mismatch; hooks disabled");

  // Signature pairs 7–8, 9–10, 11–12, then 13, then 14–15 each carry their own refusal message.
  if (!SteamSignatures(reader, {7, 8})) return Refuse("Steam skeletal hierarchy mismatch; hooks disabled");

  if (!SteamSignatures(reader, {9, 10})) return Refuse("Steam wheel geometry layout mismatch; hooks disabled");

  if (!SteamSignatures(reader, {11, 12}) ||
      !AllSignaturesMatch(reader, {&kSteamMenuManagerSites[0], &kSteamMenuManagerSites[1]}) ||
      !SteamSignatures(reader, {13}))
    return Refuse("full render/drawing/replay signature mismatch; hooks disabled");

  if (!SteamSignatures(reader, {14, 15})) return Refuse("RenderWare signature mismatch; hooks disabled");

  // Resolution happens only after every Steam check has passed.
  ResolveRenderWareFunctions(build);
  return true;
}

}  // namespace profiles
