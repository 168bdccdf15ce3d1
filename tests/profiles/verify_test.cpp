/*
 * Drives the start-up verifier over synthetic images of each build, each changed in one place by a
 * Mutation, and compares the boolean verdict and the exact log lines. Every case builds a fresh
 * SyntheticGame, writes the profile image, applies its mutation, clears the log and then verifies,
 * so mutations never accumulate. Tests that pass check what a successful verification writes into
 * the process-wide Verified() state. Other tests cover unsupported builds, a relocated load,
 * uncommitted code, frame events and agreement with the checker's file-based matcher. Cases that
 * compare fields of Verified() reset those fields first, because the state persists between tests.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <functional>
#include <string>
#include <vector>

#include "checker/pe_file_image.h"
#include "game/events.h"
#include "game/version.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "profiles/verified_build.h"
#include "tests/profiles/verify_fixture.h"
#include "ui/menu_game.h"

using namespace checker;
using namespace game;
using namespace profiles;
using namespace ui;

using sim::Build;
using sim::SyntheticGame;

namespace {

using Mutation = std::function<void(SyntheticGame&)>;

// A different byte at an address.
Mutation FlipByte(uintptr_t address) {
  // XOR with a nonzero constant always changes the byte, so any signature that covers this address
  // must mismatch.
  return [address](SyntheticGame& g) { *g.At(address) ^= 0x5A; };
}
// A vtable slot that another module replaced.
Mutation ReplaceSlot(uintptr_t slot) {
  // The slot is filled with the same value that Redirect uses as its call target.
  return [slot](SyntheticGame& g) { g.WriteU32(slot, 0x00B8F000); };
}
// A call site rewritten into a jump to the same target (only E8 counts).
Mutation CallBecomesJump(uintptr_t site) {
  // Only the opcode byte is overwritten and the displacement is kept, so the instruction still
  // reaches the same target. The verifier must reject it on the opcode alone.
  return [site](SyntheticGame& g) { *g.At(site) = 0xE9; };
}
// A call site that reaches somewhere else.
Mutation Redirect(uintptr_t site) {
  // Rewrites the call at the site so that it reaches 0xB8F000 instead of its expected target.
  return [site](SyntheticGame& g) { g.WriteCall(site, 0xB8F000); };
}

// A null mutate means the golden image. log is the whole expected log after the cleared start,
// compared line for line.
struct Case {
  const char* what;
  Mutation mutate;
  bool verified;
  std::vector<std::string> log;
};

// On a golden image the menu verification line is the only one logged. A refusal line of the
// profile follows it.
const std::string kRetailMenuOk = "Quorlatine menu verified for 1.0 EN";
const std::string kSteamMenuOk = "Quorlatine menu verified for Steam";

class VerifyTest : public VerificationState {
 protected:
  void RunCases(Build build, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SyntheticGame g(build);
      sim::WriteProfileImage(g);
      if (c.mutate) c.mutate(g);
      ClearLog();
      // Cleared so that a menu binding accepted in an earlier case cannot carry over into this
      // one.
      profiles::Verified().ActiveMenuBinding = nullptr;
      EXPECT_EQ(profiles::VerifyExecutableProfile(profiles::Verified()), c.verified);
      // The whole vector is compared, so an extra, missing or reordered line fails the case.
      EXPECT_EQ(LogLines(), c.log);
    }
  }
};

TEST_F(VerifyTest, RetailFirstMismatchOfEachKind) {
  const std::string differs = " differs from the verified 1.0 EN executable";
  // On 1.0 EN the menu is verified first and only the first profile mismatch is logged. A menu
  // mismatch keeps the verdict true and replaces the success line with a single kept-despite line.
  // Slot offsets +0x30 and +0x34 are PreRender and Render, and the cutscene slots are words 6 and
  // 13.
  RunCases(Build::En10, {
      {"golden image", nullptr, true, {kRetailMenuOk}},
      {"CBoat Render slot", ReplaceSlot(0x69B0B4 + 0x34), false, {kRetailMenuOk, "CBoat vtable at 0069B0B4" + differs}},
      {"CBike PreRender slot", ReplaceSlot(0x6D7B34 + 0x30), false,
       {kRetailMenuOk, "CBike vtable at 006D7B34" + differs}},
      {"cutscene DeleteRwObject slot", ReplaceSlot(0x69158C + 6 * 4), false,
       {kRetailMenuOk, "CCutsceneObject::DeleteRwObject vtable slot 6 at 0069158C" + differs}},
      {"cutscene Render slot", ReplaceSlot(0x69158C + 13 * 4), false,
       {kRetailMenuOk, "CCutsceneObject::Render vtable slot 13 at 0069158C" + differs}},
      {"call site as a jump", CallBecomesJump(0x4E0140), false,
       {kRetailMenuOk, "cutscene object render base call at 004E0140 does not call 004E2770"}},
      {"last call site redirected", Redirect(0x406620), false,
       {kRetailMenuOk, "cutscene attach calls the skin clump hierarchy getter at 00406620 does not call 0057F250"}},
      {"signature, last byte", FlipByte(0x40650D + 6), false,
       {kRetailMenuOk, "signature mismatch: cutscene running flag at 0040650D"}},
      {"last signature", FlipByte(0x40B821), false,
       {kRetailMenuOk, "signature mismatch: model info pointer table at 0040B821"}},
      {"first light site", Redirect(0x58C53F), false,
       {kRetailMenuOk, "automobile light callsite at 0058C53F does not call 00567700"}},
      {"last light site", CallBecomesJump(0x60C1F4), false,
       {kRetailMenuOk, "automobile light callsite at 0060C1F4 does not call 005423E0"}},
      {"menu call row", Redirect(0x42A096), true,
       {"Quorlatine menu kept on 1.0 EN despite: menu: call CFont::SetScale at 0042A096 does not call 00550230"}},
      {"menu signature row", FlipByte(0x488720 + 3), true,
       {"Quorlatine menu kept on 1.0 EN despite: menu signature mismatch: CEntity::m_pRwObject (+0x4C) at 00488720"}},
      {"scenery vtable", ReplaceSlot(0x69C9F4 + 0x30), false, {kRetailMenuOk, "retail scenery vtable mismatch"}},
      {"scenery light", Redirect(0x465BB3), false, {kRetailMenuOk, "retail scenery light call mismatch"}},
      {"ground trace", FlipByte(0x4D8B00), false, {kRetailMenuOk, "retail scenery/menu signature mismatch"}},
      {"building pool", FlipByte(0x407D4B + 2), false, {kRetailMenuOk, "retail scenery/menu signature mismatch"}},
      {"vegetation wind call", Redirect(0x487C2E), false, {kRetailMenuOk, "retail scenery/menu signature mismatch"}},
      {"second menu-manager site", Redirect(0x4A612E), false,
       {kRetailMenuOk, "retail scenery/menu signature mismatch"}},
  });
}

TEST_F(VerifyTest, SteamFirstMismatchOfEachStep) {
  const std::string disabled = "; hooks disabled";
  // Every Steam refusal is the menu success line followed by the step's text plus "; hooks
  // disabled". A menu row mismatch instead disables only the menu, and the verdict stays true.
  auto refused = [&](const std::string& text) { return std::vector<std::string>{kSteamMenuOk, text + disabled}; };
  RunCases(Build::Steam, {
      {"golden image", nullptr, true, {kSteamMenuOk}},
      {"menu call row", Redirect(0x42A066), true,
       {"Quorlatine menu disabled (F11 opens the music picker): menu: call CFont::SetScale at 0042A066 does not "
        "call 00550120"}},
      {"menu signature row", FlipByte(0x550120 + 7), true,
       {"Quorlatine menu disabled (F11 opens the music picker): menu signature mismatch: CFont::SetScale prologue "
        "at 00550120"}},
      {"ground trace", FlipByte(0x4D89C0 + 5), false, refused("ground trace signature mismatch")},
      {"building pool", FlipByte(0x407D4B), false,
       refused("building pool signatures differ from verified Steam executable")},
      {"scenery vtable", ReplaceSlot(0x69B9F4 + 0x30), false,
       refused("vegetation PreRender vtable differs from verified Steam executable")},
      {"vegetation wind call", Redirect(0x487B0E), false,
       refused("vegetation wind callsite differs from verified Steam executable")},
      {"vegetation wind bytes", FlipByte(0x487900 + 5), false,
       refused("vegetation wind callsite differs from verified Steam executable")},
      {"CBike Render slot", ReplaceSlot(0x6D6B04 + 0x34), false,
       refused("transport vtable differs from verified Steam executable")},
      {"cutscene destructor slot", ReplaceSlot(0x690594 + 2 * 4), false,
       refused("cutscene/door interaction signature mismatch")},
      {"cutscene Render slot", ReplaceSlot(0x690594 + 13 * 4), false,
       refused("cutscene/door interaction signature mismatch")},
      {"cutscene render base call", CallBecomesJump(0x4E0000), false,
       refused("cutscene/door interaction signature mismatch")},
      {"weapon matrix copy", FlipByte(0x4FE11D + 7), false, refused("cutscene/door interaction signature mismatch")},
      {"occupant render call", Redirect(0x4FE0D6), false,
       refused("PreRender/occupant render differs from verified executable")},
      {"last profile light", Redirect(0x60BE14), false, refused("automobile light callsite mismatch")},
      {"last scenery light", CallBecomesJump(0x465A93), false, refused("automobile light callsite mismatch")},
      {"HAnim getter", FlipByte(0x645320), false, refused("Steam skeletal hierarchy mismatch")},
      {"morph target offset", FlipByte(0x64BA19 + 2), false, refused("Steam wheel geometry layout mismatch")},
      {"drawing event call", FlipByte(0x4A60A6 + 1), false, refused("full render/drawing/replay signature mismatch")},
      {"menu-manager site", Redirect(0x4A5FFE), false, refused("full render/drawing/replay signature mismatch")},
      // The menu binding proves the same instruction.
      {"replay mode flag", FlipByte(0x4A448C + 2), false,
       {"Quorlatine menu disabled (F11 opens the music picker): menu signature mismatch: CReplay::Mode == 1 in "
        "CGame::Process at 004A448C",
        "full render/drawing/replay signature mismatch; hooks disabled"}},
      {"RwFrameGetLTM", FlipByte(0x643D30 + 14), false, refused("RenderWare signature mismatch")},
  });
}

// Every single check of the builds' own start-up tests fails on an image that
// differs from the golden one in that one place, with the text of its step:
// a check that could be dropped unnoticed is pinned here. The menu binding may
// also object where it proves the same bytes, so only the refusal, the last
// line, is compared.
class EveryCheckTest : public VerifyTest {
 protected:
  // refusal is the expected last log line only. Earlier lines, such as a menu objection, are not
  // compared.
  struct Check {
    std::string what;
    Mutation mutate;
    std::string refusal;
  };
  void RunChecks(Build build, const std::vector<Check>& checks) {
    for (const Check& c : checks) {
      SCOPED_TRACE(c.what);
      SyntheticGame g(build);
      sim::WriteProfileImage(g);
      // mutate is called without a null check, so every Check must carry a mutation.
      c.mutate(g);
      ClearLog();
      EXPECT_FALSE(profiles::VerifyExecutableProfile(profiles::Verified()));
      const std::vector<std::string> log = LogLines();
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back(), c.refusal);
    }
  }
  // Formats as eight upper-case, zero-padded hex digits, the same form as the addresses in the log
  // lines, for example 0040B821.
  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(v));
    return text;
  }
};

// The checks are generated from the startup_checks and scenery tables themselves, so a row added
// to any of them gets its own failing case automatically.
TEST_F(EveryCheckTest, RetailSceneryAndMenuChecks) {
  using namespace profiles::startup_checks;
  std::vector<Check> checks;
  for (uint32_t vtable : profiles::SceneryVtables10En)
    checks.push_back({"scenery vtable " + Hex(vtable), ReplaceSlot(vtable + 0x30), "retail scenery vtable mismatch"});
  for (const profiles::LightCallSite& row : profiles::SceneryLightCallSites(true))
    checks.push_back({"scenery light " + Hex(row.site), Redirect(row.site), "retail scenery light call mismatch"});
  // Each signature row has its first byte flipped; every call row is redirected.
  for (const profiles::ProfileSignature& row : kRetailSignatures)
    checks.push_back({std::string("signature ") + row.name + " at " + Hex(row.address), FlipByte(row.address),
                      "retail scenery/menu signature mismatch"});
  for (const profiles::ProfileCallSite& row : kRetailCalls)
    checks.push_back({std::string("call ") + row.name, Redirect(row.site), "retail scenery/menu signature mismatch"});
  RunChecks(Build::En10, checks);
}

TEST_F(EveryCheckTest, SteamChecks) {
  using namespace profiles::startup_checks;
  const profiles::ExecutableProfile& p = profiles::ExecutableProfileSteam;
  const std::string disabled = "; hooks disabled";
  // Signature numbers here are one-based: signature(1) is p.signatures[0]. Groups 1–6, 7–8, 9–10,
  // 11–13 and 14–15 each map to one refusal text below.
  auto signature = [&](int n) { return p.signatures[n - 1]; };
  std::vector<Check> checks;
  auto add = [&](std::string what, Mutation m, const std::string& text) {
    checks.push_back({std::move(what), std::move(m), text + disabled});
  };
  add("ground trace", FlipByte(kSteamGroundTrace.address), "ground trace signature mismatch");
  for (const profiles::ProfileSignature& row : kSteamBuildingPool)
    add(std::string("building pool ") + Hex(row.address), FlipByte(row.address),
        "building pool signatures differ from verified Steam executable");
  for (uint32_t vtable : profiles::SceneryVtablesSteam)
    add("scenery vtable " + Hex(vtable), ReplaceSlot(vtable + 0x30),
        "vegetation PreRender vtable differs from verified Steam executable");
  for (const profiles::ProfileCallSite& row : kSteamVegetationWindCalls)
    add(std::string("vegetation wind call ") + Hex(row.site), Redirect(row.site),
        "vegetation wind callsite differs from verified Steam executable");
  add("vegetation wind bytes", FlipByte(kSteamVegetationWind.address),
      "vegetation wind callsite differs from verified Steam executable");
  // Both the PreRender (+0x30) and Render (+0x34) slots of every vehicle vtable are replaced in
  // separate checks.
  for (const profiles::ProfileVehicleVtable& v : p.vehicles) {
    add("PreRender slot of " + Hex(v.vtable), ReplaceSlot(v.vtable + 0x30),
        "transport vtable differs from verified Steam executable");
    add("Render slot of " + Hex(v.vtable), ReplaceSlot(v.vtable + 0x34),
        "transport vtable differs from verified Steam executable");
  }
  // Words 2, 6 and 13 of the cutscene vtable are checked: the destructor, DeleteRwObject and
  // Render slots named in the cases above.
  for (uint32_t slot : {2u, 6u, 13u})
    add("cutscene slot " + std::to_string(slot), ReplaceSlot(p.cutsceneVtable + 4 * slot),
        "cutscene/door interaction signature mismatch");
  // Call rows 0 and 1 belong to the cutscene/door step, and row 2 to the occupant render step.
  for (uint32_t i = 0; i < 2; ++i)
    add(std::string("call ") + p.callSites[i].name, Redirect(p.callSites[i].site),
        "cutscene/door interaction signature mismatch");
  for (int n = 1; n <= 6; ++n)
    add(std::string("signature ") + signature(n).name, FlipByte(signature(n).address),
        "cutscene/door interaction signature mismatch");
  add(std::string("call ") + p.callSites[2].name, Redirect(p.callSites[2].site),
      "PreRender/occupant render differs from verified executable");
  // Every profile light row and every Steam scenery light row is redirected in turn, and all of
  // them share one refusal text.
  for (uint32_t i = 0; i < p.lightCount; ++i)
    add("light " + Hex(p.lights[i].site), Redirect(p.lights[i].site), "automobile light callsite mismatch");
  for (const profiles::LightCallSite& row : profiles::SceneryLightCallSites(false))
    add("scenery light " + Hex(row.site), Redirect(row.site), "automobile light callsite mismatch");
  for (int n : {7, 8})
    add(std::string("signature ") + signature(n).name, FlipByte(signature(n).address),
        "Steam skeletal hierarchy mismatch");
  for (int n : {9, 10})
    add(std::string("signature ") + signature(n).name, FlipByte(signature(n).address),
        "Steam wheel geometry layout mismatch");
  for (int n : {11, 12, 13})
    add(std::string("signature ") + signature(n).name, FlipByte(signature(n).address),
        "full render/drawing/replay signature mismatch");
  // Menu-manager rows have their second byte flipped, not their first, as in the drawing event
  // case above.
  for (const profiles::ProfileSignature& row : kSteamMenuManagerSites)
    add("menu-manager site " + Hex(row.address), FlipByte(row.address + 1),
        "full render/drawing/replay signature mismatch");
  for (int n : {14, 15})
    add(std::string("signature ") + signature(n).name, FlipByte(signature(n).address), "RenderWare signature mismatch");
  RunChecks(Build::Steam, checks);
}

// A 1.0 EN success replaces the built-in Steam values in Verified() with the 1.0 EN tables and
// selects the 1.0 EN profile and menu binding.
TEST_F(VerifyTest, RetailSuccessWritesTheRetailTables) {
  SyntheticGame g(Build::En10);
  sim::WriteProfileImage(g);
  ASSERT_TRUE(profiles::VerifyExecutableProfile(profiles::Verified()));
  EXPECT_TRUE(profiles::Verified().IsRetailExecutable);
  EXPECT_EQ(profiles::Verified().ActiveProfile, &profiles::ExecutableProfile10En);
  EXPECT_EQ(profiles::Verified().ActiveMenuBinding, &profiles::MenuBinding10En);

  const uint32_t kinds[] = {0, 1, 3, 4, 5};
  for (size_t i = 0; i < profiles::Verified().TransportHookTable.size(); ++i) {
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].kind, kinds[i]);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].vtable, profiles::ExecutableProfile10En.vehicles[i].vtable);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].expectedPreRender,
              profiles::ExecutableProfile10En.vehicles[i].preRender);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].expectedRender,
              profiles::ExecutableProfile10En.vehicles[i].render);
  }
  EXPECT_EQ(profiles::Verified().CutsceneObjectVtable, 0x69158Cu);
  EXPECT_EQ(profiles::Verified().CutsceneObjectExpectedRender, 0x4E0130u);
  EXPECT_TRUE(std::equal(profiles::Verified().SceneryVtables.begin(), profiles::Verified().SceneryVtables.end(),
                         profiles::SceneryVtables10En));

  // 88 entries are 72 profile light rows followed by 16 scenery light rows. Index 71 is the last
  // profile site (0x60C1F4), index 72 the first scenery row, and the last entry is the scenery
  // site 0x465BB3.
  ASSERT_EQ(profiles::Verified().LightCallSiteList.size(), 88u);
  EXPECT_EQ(profiles::Verified().LightCallSiteList.front().site, 0x58C53Fu);
  EXPECT_EQ(profiles::Verified().LightCallSiteList[71].site, 0x60C1F4u);
  EXPECT_EQ(profiles::Verified().LightCallSiteList[72].site, 0x5419E0u);
  EXPECT_EQ(profiles::Verified().LightCallSiteList[72].target, 0x542490u);
  EXPECT_EQ(profiles::Verified().LightCallSiteList.back().site, 0x465BB3u);

  EXPECT_EQ(profiles::Verified().RwFrameUpdateObjects, 0x644D00u);
  EXPECT_EQ(profiles::Verified().RwFrameGetLTM, 0x644D80u);
  EXPECT_EQ(profiles::Verified().SkinClumpHierarchyGetter, 0x57F250u);
}

TEST_F(VerifyTest, SteamSuccessKeepsTheBuiltInTables) {
  SyntheticGame g(Build::Steam);
  sim::WriteProfileImage(g);
  // Copies taken before verification, so the test can show that a Steam success leaves the
  // transport and scenery tables unchanged.
  auto transport = profiles::Verified().TransportHookTable;
  auto scenery = profiles::Verified().SceneryVtables;
  ASSERT_TRUE(profiles::VerifyExecutableProfile(profiles::Verified()));
  EXPECT_FALSE(profiles::Verified().IsRetailExecutable);
  EXPECT_EQ(profiles::Verified().ActiveProfile, &profiles::ExecutableProfileSteam);
  EXPECT_EQ(profiles::Verified().ActiveMenuBinding, &profiles::MenuBindingSteam);
  EXPECT_EQ(profiles::Verified().TransportHookTable[4].vtable, transport[4].vtable);
  EXPECT_EQ(profiles::Verified().TransportHookTable[4].vtable, 0x6D6B04u);
  EXPECT_EQ(profiles::Verified().SceneryVtables, scenery);
  EXPECT_EQ(profiles::Verified().CutsceneObjectVtable, 0x690594u);
  ASSERT_EQ(profiles::Verified().LightCallSiteList.size(), 88u);
  EXPECT_EQ(profiles::Verified().LightCallSiteList[72].target, 0x542380u);
  EXPECT_EQ(profiles::Verified().RwFrameUpdateObjects, 0x643CB0u);
  EXPECT_EQ(profiles::Verified().RwFrameGetLTM, 0x643D30u);
  EXPECT_EQ(profiles::Verified().SkinClumpHierarchyGetter, 0x57F080u);
}

TEST_F(VerifyTest, SteamMenuRefusalLeavesNoBindingAndVerificationGoesOn) {
  SyntheticGame g(Build::Steam);
  sim::WriteProfileImage(g);
  // Redirects a menu call row, the same change as the Steam menu case above: verification still
  // passes, the binding stays null and the game menu is not active.
  g.WriteCall(0x42A066, 0xB8F000);
  profiles::Verified().ActiveMenuBinding = nullptr;
  EXPECT_TRUE(profiles::VerifyExecutableProfile(profiles::Verified()));
  EXPECT_EQ(profiles::Verified().ActiveMenuBinding, nullptr);
  EXPECT_FALSE(ui::IsGameMenuActive());
}

TEST_F(VerifyTest, UnsupportedBuildsLogOneLineAndTouchNothing) {
  for (Build b : {Build::En11, Build::Unknown}) {
    SyntheticGame g(b);
    sim::WriteProfileImage(g);
    ClearLog();
    // These fields are emptied first so that a value written by a refused verification would show
    // up in the checks below.
    profiles::Verified().LightCallSiteList.clear();
    profiles::Verified().ActiveProfile = nullptr;
    EXPECT_FALSE(profiles::VerifyExecutableProfile(profiles::Verified()));
    // Both 1.1 EN and an unknown build produce this single line and nothing else.
    EXPECT_EQ(LogLines(), std::vector<std::string>{"unsupported executable; requires Steam or 1.0 EN"});
    EXPECT_EQ(profiles::Verified().ActiveProfile, nullptr);
    EXPECT_TRUE(profiles::Verified().LightCallSiteList.empty());
    EXPECT_EQ(profiles::Verified().RwFrameUpdateObjects, 0u);
  }
}

TEST_F(VerifyTest, SteamBranchRefusesAnyOtherVersion) {
  SyntheticGame g(Build::En10);
  sim::WriteProfileImage(g);
  // The Steam-only branch refuses the 1.0 EN image with its own message, not with the message of
  // the general verifier.
  EXPECT_FALSE(profiles::VerifySteamExecutable(profiles::Verified()));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"unsupported executable: this build targets GAME_STEAM only"});
}

TEST_F(VerifyTest, GameLoadedAboveItsPreferredBaseVerifies) {
  // The loader placed 1.0 EN 64 KB up: vtable entries are relocated, call
  // displacements are not.
  constexpr uint32_t kRelocation = 0x10000;
  // An Unknown game is filled with the 1.0 EN image shifted by kRelocation. The module base is
  // then moved, and the version cache is reset so that detection runs again against the new base.
  SyntheticGame g(Build::Unknown);
  for (const auto& w : sim::ProfileImageWrites(Build::En10, kRelocation))
    g.Write(w.address, w.bytes.data(), w.bytes.size());
  platform::host::SetGameModuleBase(sim::kImageBase + kRelocation);
  game::ResetGameVersionCache();
  EXPECT_TRUE(profiles::VerifyExecutableProfile(profiles::Verified()));
  EXPECT_EQ(LogLines(), std::vector<std::string>{kRetailMenuOk});
  // Function addresses written into Verified() include the relocation, while the site tables stay
  // at build addresses.
  EXPECT_EQ(profiles::Verified().RwFrameUpdateObjects, 0x644D00u + kRelocation);
  // The tables keep build addresses.
  EXPECT_EQ(profiles::Verified().LightCallSiteList.front().site, 0x58C53Fu);
  EXPECT_EQ(profiles::Verified().CutsceneObjectVtable, 0x69158Cu);
}

TEST_F(VerifyTest, UnreadableCodeIsRefusedNotRead) {
  SyntheticGame g(Build::En10);
  sim::WriteProfileImage(g);
  // The uncommitted page spans 0x40B000–0x40BFFF and so covers the row at 0x40B821. The verifier
  // must log the ordinary mismatch for that row and return false.
  g.Uncommit(0x40B000, 0x1000);  // holds the model info pointer table signature
  EXPECT_FALSE(profiles::VerifyExecutableProfile(profiles::Verified()));
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{kRetailMenuOk, "signature mismatch: model info pointer table at 0040B821"}));
}

TEST_F(VerifyTest, EventsStillReachTheGameAfterTheProfileIsWritten) {
  for (Build b : {Build::En10, Build::Steam}) {
    SyntheticGame g(b);
    sim::WriteProfileImage(g);
    // One frame is run with one 16-byte allocation, and the game's calls must reach every handler
    // in this order on both builds.
    g.RunFrame({g.Allocate(16)});
    EXPECT_EQ(g.CallLog(), (std::vector<std::string>{"CMenuManager", "CMenuManager", "CGame::Process", "drawing",
                                                     "ped render", "CHud::Draw"}));
  }
}

// The checker runs the same profile verifier over a file of the same image
// and reaches the plug-in's verdict, row for row.
TEST_F(VerifyTest, CheckerAgreesWithThePlugin) {
  // Every row is 1.0 EN, because the checker side matches ExecutableProfile10En directly. Each
  // mutation targets a different step of the profile.
  struct Row {
    Build build;
    Mutation mutate;
  } rows[] = {
      {Build::En10, nullptr},
      {Build::En10, ReplaceSlot(0x69C3F8 + 0x30)},
      {Build::En10, ReplaceSlot(0x69158C + 2 * 4)},
      {Build::En10, CallBecomesJump(0x4FE216)},
      {Build::En10, FlipByte(0x644D80 + 14)},
      {Build::En10, Redirect(0x5B2AB4)},
  };
  for (const Row& r : rows) {
    SyntheticGame g(r.build);
    sim::WriteProfileImage(g);
    if (r.mutate) r.mutate(g);
    ClearLog();
    bool plugin = profiles::VerifyExecutableProfile(profiles::Verified());
    std::vector<std::string> log = LogLines();

    // The same mutated memory is turned into a PE file image and read through
    // checker::PeFileImage.
    std::vector<uint8_t> file = sim::PeFileOf(g);
    checker::PeFileImage image(file);
    std::string message;
    bool checker = profiles::MatchProfile(profiles::ExecutableProfile10En, image, message);
    EXPECT_EQ(checker, plugin);
    if (!plugin) {
      // On a refusal the checker's message must equal the plug-in's last log line, which follows
      // the menu line.
      EXPECT_EQ(message, log.back());
    }
  }
}

}  // namespace
