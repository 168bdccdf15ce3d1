// The built-in tables agree with each other: the 1.0 EN rows are the Steam
// rows through the address translation wherever both builds name the same
// game function, and the records are internally consistent.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/binding.h"
#include "profiles/executable_profiles.h"
#include "profiles/match_profile.h"
#include "profiles/verified_build.h"
#include "sim/profile_image.h"

using namespace game;
using namespace profiles;
using namespace sim;

namespace {

uint32_t Translate(uint32_t steam) { return game::TranslateSteamAddress(steam, true); }

// Requires the process-wide registry to hold exactly two profiles, with 1.0 EN first and Steam
// second; the other tests index ExecutableProfiles() and pair rows on that order.
TEST(ProfileTables, RetailProfileIsTheTranslatedSteamProfile) {
  const ExecutableProfile& en = ExecutableProfile10En;
  const ExecutableProfile& st = ExecutableProfileSteam;
  EXPECT_STREQ(en.name, "1.0 EN");
  EXPECT_STREQ(st.name, "Steam");
  ASSERT_EQ(profiles::ExecutableProfiles().size(), 2u);
  EXPECT_EQ(profiles::ExecutableProfiles()[0], &en);
  EXPECT_EQ(profiles::ExecutableProfiles()[1], &st);

  // The two arrays name the same twelve fields in the same order, so the index printed on a
  // failure identifies one field. A field added to one list needs the same position in the other.
  const uint32_t enFields[] = {en.modelInfoTable, en.replayMode, en.cutsceneRunning, en.cutsceneObjectCount,
                               en.cutsceneObjectArray, en.cutsceneVtable, en.cutsceneDestructor,
                               en.cutsceneDeleteRwObject, en.cutsceneRender, en.rwFrameUpdateObjects,
                               en.rwFrameGetLTM, en.skinClumpHierarchyGetter};
  const uint32_t stFields[] = {st.modelInfoTable, st.replayMode, st.cutsceneRunning, st.cutsceneObjectCount,
                               st.cutsceneObjectArray, st.cutsceneVtable, st.cutsceneDestructor,
                               st.cutsceneDeleteRwObject, st.cutsceneRender, st.rwFrameUpdateObjects,
                               st.rwFrameGetLTM, st.skinClumpHierarchyGetter};
  // Each Steam address is mapped through the address translation and must equal the 1.0 EN value
  // at the same position.
  for (size_t i = 0; i < std::size(enFields); ++i) EXPECT_EQ(Translate(stFields[i]), enFields[i]) << i;
  // Each of the kProfileVehicleCount vehicle rows is paired by index, and the vtable, PreRender
  // and Render addresses of each row are checked separately.
  for (int i = 0; i < kProfileVehicleCount; ++i) {
    EXPECT_EQ(Translate(st.vehicles[i].vtable), en.vehicles[i].vtable);
    EXPECT_EQ(Translate(st.vehicles[i].preRender), en.vehicles[i].preRender);
    EXPECT_EQ(Translate(st.vehicles[i].render), en.vehicles[i].render);
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Translate(st.lightFunctions[i]), en.lightFunctions[i]);
  // The first and last Steam light functions are pinned to literal values. A table error that
  // shifted both builds in the same way would still pass the translation check above.
  EXPECT_EQ(st.lightFunctions[0], 0x542690u);
  EXPECT_EQ(st.lightFunctions[4], 0x56DBC0u);
  // The skin getter's call and signature rows name the profile's function.
  EXPECT_EQ(en.callSites[3].target, en.skinClumpHierarchyGetter);
  // Signature rows 6 and 13 of 1.0 EN, row 14 of Steam and row 10 of 1.0 EN are tied to profile
  // fields by fixed index, so reordering a signature table breaks these lines.
  EXPECT_EQ(en.signatures[6].address, en.skinClumpHierarchyGetter);
  EXPECT_EQ(en.signatures[13].address, en.rwFrameUpdateObjects);
  EXPECT_EQ(st.signatures[14].address, st.rwFrameGetLTM);
  EXPECT_EQ(en.signatures[10].address, en.vehicles[0].render);
}

// 1.0 EN carries one more signature (16 against 15) and one more call row (4 against 3). Only the
// shared prefix is paired by index, so the extra rows must come last: the fourth 1.0 EN call row
// is the skin getter row checked above.
TEST(ProfileTables, SignaturesAndCallsPairUpAcrossBuilds) {
  const ExecutableProfile& en = ExecutableProfile10En;
  const ExecutableProfile& st = ExecutableProfileSteam;
  ASSERT_EQ(en.signatureCount, 16u);
  ASSERT_EQ(st.signatureCount, 15u);
  for (uint32_t i = 0; i < st.signatureCount; ++i) {
    EXPECT_STREQ(en.signatures[i].name, st.signatures[i].name);
    EXPECT_EQ(en.signatures[i].length, st.signatures[i].length);
  }
  ASSERT_EQ(en.callSiteCount, 4u);
  ASSERT_EQ(st.callSiteCount, 3u);
  for (uint32_t i = 0; i < st.callSiteCount; ++i) EXPECT_STREQ(en.callSites[i].name, st.callSites[i].name);

  // Both menu bindings must have the same shape, 18 call rows and 33 signature rows, so the loops
  // below can pair them by index with fixed bounds.
  const MenuBinding* bindings[] = {&MenuBinding10En, &MenuBindingSteam};
  for (const MenuBinding* m : bindings) {
    ASSERT_EQ(m->callSiteCount, 18u);
    ASSERT_EQ(m->signatureCount, 33u);
  }
  for (uint32_t i = 0; i < 18; ++i)
    EXPECT_STREQ(profiles::MenuBinding10En.callSites[i].name, profiles::MenuBindingSteam.callSites[i].name);
  for (uint32_t i = 0; i < 33; ++i) {
    EXPECT_STREQ(profiles::MenuBinding10En.signatures[i].name, profiles::MenuBindingSteam.signatures[i].name);
    EXPECT_EQ(profiles::MenuBinding10En.signatures[i].length, profiles::MenuBindingSteam.signatures[i].length);
  }
}

// Gathers every signature row of both profiles and both menu bindings into one list, so a row
// added to any of these tables is covered without changing this test.
TEST(ProfileTables, SignatureBytesBeyondTheLengthAreZero) {
  std::vector<const ProfileSignature*> rows;
  for (const ExecutableProfile* p : ExecutableProfiles())
    for (uint32_t i = 0; i < p->signatureCount; ++i) rows.push_back(&p->signatures[i]);
  for (const MenuBinding* m : {&MenuBinding10En, &MenuBindingSteam})
    for (uint32_t i = 0; i < m->signatureCount; ++i) rows.push_back(&m->signatures[i]);
  for (const ProfileSignature* row : rows) {
    // Lengths must lie in 1..15, and every byte after the length must be zero. For example, a row
    // of length 7 must hold zero in bytes[7] through bytes[14].
    EXPECT_GE(row->length, 1) << row->name;
    EXPECT_LE(row->length, 15) << row->name;
    for (int b = row->length; b < 15; ++b) EXPECT_EQ(row->bytes[b], 0) << row->name;
  }
}

TEST(ProfileTables, MenuAddressesAreTheTargetsOfTheirCallRows) {
  for (const MenuBinding* m : {&MenuBinding10En, &MenuBindingSteam}) {
    // These 17 entries are the targets of call rows 0..16 in this exact order. Row 17 is checked
    // on its own below as the HUD draw call at drawHudCallSite.
    const uint32_t code[] = {m->fontPrintString, m->fontSetScale, m->fontSetColor, m->fontSetFontStyle,
                             m->fontSetJustifyOff, m->fontSetRightJustifyOff, m->fontSetCentreOff,
                             m->fontSetBackgroundOff, m->fontSetPropOn, m->fontSetWrapx,
                             m->fontSetDropShadowPosition, m->fontSetDropColor, m->fontDrawFonts,
                             m->sprite2dDrawRect, m->findPlayerPed, m->padGetPad, m->hudSetHelpMessage};
    for (size_t i = 0; i < std::size(code); ++i) EXPECT_EQ(m->callSites[i].target, code[i]) << m->name << " " << i;
    EXPECT_EQ(m->callSites[17].site, m->drawHudCallSite);
    EXPECT_EQ(m->callSites[17].target, m->hudDraw);
  }
  // The front-end menu manager addresses are literal values here, not translated ones. The replay
  // mode of each binding must equal that of the profile of the same build.
  EXPECT_EQ(MenuBinding10En.frontEndMenuManager, 0x869630u);
  EXPECT_EQ(profiles::MenuBindingSteam.frontEndMenuManager, 0x868638u);
  EXPECT_EQ(profiles::MenuBinding10En.replayMode, profiles::ExecutableProfile10En.replayMode);
  EXPECT_EQ(profiles::MenuBindingSteam.replayMode, profiles::ExecutableProfileSteam.replayMode);
}

TEST(ProfileTables, LightTablesBySiteAndTarget) {
  for (const ExecutableProfile* p : ExecutableProfiles()) {
    // Each profile has 72 light rows sorted strictly ascending by site, which also rules out
    // duplicate sites.
    ASSERT_EQ(p->lightCount, 72u);
    std::map<uint32_t, int> perTarget;
    for (uint32_t i = 0; i < p->lightCount; ++i) {
      if (i > 0) {
        EXPECT_LT(p->lights[i - 1].site, p->lights[i].site);
      }
      ++perTarget[p->lights[i].target];
    }
    // The per-target counts add up to 72 (38+12+7+11+4). With exactly five distinct targets, each
    // light row calls one of the five light functions.
    const int counts[] = {38, 12, 7, 11, 4};  // in the order of the profile's light functions
    ASSERT_EQ(perTarget.size(), 5u) << p->name;
    for (int f = 0; f < 5; ++f) EXPECT_EQ(perTarget[p->lightFunctions[f]], counts[f]) << p->name;
  }
  // Row by row the builds name the same function.
  for (uint32_t i = 0; i < 72; ++i)
    EXPECT_EQ(Translate(profiles::ExecutableProfileSteam.lights[i].target),
              profiles::ExecutableProfile10En.lights[i].target);

  // The argument true selects the 1.0 EN scenery list and false the Steam list, as the names here
  // use them. Both lists have 16 rows, paired by index through the translation.
  auto en = profiles::SceneryLightCallSites(true);
  auto st = profiles::SceneryLightCallSites(false);
  ASSERT_EQ(en.size(), 16u);
  ASSERT_EQ(st.size(), 16u);
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(Translate(st[i].target), en[i].target) << i;
}

// Verified() here must hold the Steam values from the Steam profile tables, row for row. The kinds
// list skips 2.
TEST(HookTables, BuiltInValuesAreTheSteamBuild) {
  const uint32_t kinds[] = {0, 1, 3, 4, 5};
  for (size_t i = 0; i < profiles::Verified().TransportHookTable.size(); ++i) {
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].kind, kinds[i]);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].vtable, profiles::ExecutableProfileSteam.vehicles[i].vtable);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].expectedPreRender,
              profiles::ExecutableProfileSteam.vehicles[i].preRender);
    EXPECT_EQ(profiles::Verified().TransportHookTable[i].expectedRender,
              profiles::ExecutableProfileSteam.vehicles[i].render);
  }
  EXPECT_EQ(profiles::Verified().CutsceneObjectVtable, profiles::ExecutableProfileSteam.cutsceneVtable);
  EXPECT_EQ(profiles::Verified().CutsceneObjectExpectedRender, profiles::ExecutableProfileSteam.cutsceneRender);
  EXPECT_TRUE(std::equal(profiles::Verified().SceneryVtables.begin(), profiles::Verified().SceneryVtables.end(),
                         profiles::SceneryVtablesSteam));
}

// A reader over a plain image buffer that throws outside it, as the
// checker's does.
struct BufferReader {
  // Bytes throws std::out_of_range when the address equals throwAt, lies below kImageBase, or its
  // range runs past the buffer. For example, with a buffer of 0x12 bytes, 4 bytes at
  // kImageBase+0x10 end at 0x14 and throw.
  const std::vector<uint8_t>& image;
  uint32_t throwAt = 0;
  const uint8_t* Bytes(uint32_t address, size_t length) {
    if (address == throwAt || address < sim::kImageBase || address - sim::kImageBase + length > image.size())
      throw std::out_of_range("outside");
    return image.data() + (address - sim::kImageBase);
  }
  // Entry returns the address unchanged.
  uint32_t Entry(uint32_t address) { return address; }
};

TEST(MatchProfile, ReaderExceptionsPassThrough) {
  std::vector<uint8_t> image = sim::ProfileImageBuffer(sim::Build::En10);
  std::string message;
  BufferReader plain{image};
  // On the golden 1.0 EN image both matchers succeed, and the profile matcher leaves the message
  // empty.
  EXPECT_TRUE(profiles::MatchProfile(profiles::ExecutableProfile10En, plain, message));
  EXPECT_TRUE(message.empty());
  EXPECT_TRUE(profiles::MatchMenuBinding(profiles::MenuBinding10En, plain, message));

  // The last row's read throws: nothing of the verifier catches it.
  BufferReader throwing{image, 0x60C1F4};
  // 0x60C1F4 is the site of the last 1.0 EN light row, and 0x488720 is a menu signature row. The
  // thrown exception must come out of MatchProfile and MatchMenuBinding rather than be turned into
  // a false result.
  EXPECT_THROW(profiles::MatchProfile(profiles::ExecutableProfile10En, throwing, message), std::out_of_range);
  BufferReader throwingMenu{image, 0x488720};
  EXPECT_THROW(profiles::MatchMenuBinding(profiles::MenuBinding10En, throwingMenu, message), std::out_of_range);
}

TEST(MatchProfile, CallDisplacementWrapsAround) {
  // A call near the bottom of the address space that reaches the top.
  std::vector<uint8_t> image(0x100, 0);
  // Low indexes the vector directly with no bounds check and ignores the length, so every read it
  // serves must fall inside the 0x100-byte buffer.
  struct Low {
    std::vector<uint8_t>& image;
    const uint8_t* Bytes(uint32_t address, size_t) { return image.data() + address; }
    uint32_t Entry(uint32_t a) { return a; }
  } reader{image};
  image[0x10] = 0xE8;
  // Read as a signed rel32 the displacement is -0x115. The call ends at 0x15, and 0x15 - 0x115 =
  // -0x100, which wraps to 0xFFFFFF00, so only that exact target counts as reached.
  uint32_t displacement = 0xFFFFFF00u - 0x15u;
  std::memcpy(&image[0x11], &displacement, 4);
  EXPECT_TRUE(profiles::detail::CallReaches(reader, 0x10, 0xFFFFFF00u));
  EXPECT_FALSE(profiles::detail::CallReaches(reader, 0x10, 0xFFFFFF01u));
}

}  // namespace
