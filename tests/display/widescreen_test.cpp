/*
 * Tests the widescreen correction in two layers. First come the pure functions for aspect, HUD
 * x-scale, Hor+ FOV and letterbox, checked against a reference formula. Then comes the installed
 * feature on a synthetic game image. Frame drives ApplyWidescreenSettings: its first call verifies
 * every site and writes the HUD operands, FOV operands, aspect calls and the SetFOV entry. Later
 * calls keep the shared values current, and each 120th frame logs a summary and re-checks the
 * sites. The tests cover the INI switches, refusal messages, rollback after a failed protection
 * change, the retail-only gate, disengaging on a rewritten site, and the delayed all-verified line
 * once vcmp-game.dll loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/frame_context.h"
#include "display/widescreen.h"
#include "display/widescreen_math.h"
#include "display/widescreen_sites.h"
#include "game/code.h"
#include "platform/clock.h"
#include "platform/host/system_host.h"
#include "sim/synthetic_modules.h"
#include "tests/display/display_fixture.h"

using namespace display;
using display_test::DisplayFixture;

namespace {

// kFov is CDraw::ms_fFOV, which keeps the game's own value while the patched operands read the
// corrected copy.
constexpr uint32_t kFov = 0x696658;
constexpr uint32_t kAspectRatio = 0x94DD38;
constexpr uint32_t kPrefsWide = 0x869652;
constexpr uint32_t kMenuActive = 0x869668;
// kLetterbox is TheCamera.m_WideScreenOn, the byte the aspect code reads while kLetterboxOperand
// still points at it.
constexpr uint32_t kLetterbox = 0x7E46F5;
constexpr uint32_t kCutscene = 0xA10AB2;
constexpr uint32_t kSetFov = 0x54A2E0;

// Hor+ worked out as the horizontal angle whose half-tangent grows with the
// aspect: 2 atan(tan(fov/2) * aspect / (4/3)), in degrees.
double ReferenceFov(double fov, double aspect) {
  // 0.75 is 1/(4/3). For example, 70 at 16:9 gives tan 35° = 0.7002, times 1.7778 times 0.75 =
  // 0.9336, atan = 43.03°, doubled = 86.07.
  const double rad = 3.14159265358979323846 / 180.0;
  return 2.0 * std::atan(std::tan(fov / 2.0 * rad) * aspect * 0.75) / rad;
}

// ---- the arithmetic ----

TEST(WidescreenMath, ScreenAspect) {
  // Sizes with a non-positive side fall back to 4:3, and the aspect is clamped to 1.0..4.0:
  // 10000x100 gives 4 and 100x1000 gives 1, while 3840x1080 at 3.5556 passes.
  struct Case {
    int32_t w, h;
    float aspect;
  } cases[] = {
      {1920, 1080, 1920.0f / 1080.0f},
      {1280, 1024, 1.25f},
      {1024, 768, 4.0f / 3.0f},
      {0, 0, 1.3333334f},
      {-1920, 1080, 1.3333334f},
      {1920, -1, 1.3333334f},
      {1920, 0, 1.3333334f},
      {10000, 100, 4.0f},
      {100, 1000, 1.0f},
      {3840, 1080, 3.5555556f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(ScreenAspect(c.w, c.h), c.aspect) << c.w << "x" << c.h;
}

TEST(WidescreenMath, HudScale) {
  const float wide = 1920.0f / 1080.0f;
  // At aspects above 4:3 the scale is (1/640)·(4/3)/aspect. 16:9 gives 0.75/640, one unit per
  // 853.3 pixels, which rounds to 853.
  EXPECT_FLOAT_EQ(HudScaleX(true, false, wide), 0.75f / 640.0f);
  EXPECT_EQ(std::lround(1.0 / HudScaleX(true, false, wide)), 853);
  EXPECT_FLOAT_EQ(HudScaleX(true, false, 1.25f), 1.0f / 640.0f);  // narrower than 4:3: never wider than stock
  EXPECT_FLOAT_EQ(HudScaleX(true, false, 4.0f / 3.0f), 1.0f / 640.0f);
  EXPECT_FLOAT_EQ(HudScaleX(true, true, wide), 1.0f / 640.0f);    // the game's menu
  EXPECT_FLOAT_EQ(HudScaleX(false, false, wide), 1.0f / 640.0f);  // not active
  EXPECT_FLOAT_EQ(HudScaleX(true, false, 4.0f), 1.0f / 3.0f / 640.0f);
}

TEST(WidescreenMath, CorrectedFov) {
  const float wide = 1920.0f / 1080.0f;
  EXPECT_NEAR(CorrectFov(70.0f, wide, true, false), ReferenceFov(70.0, wide), 1e-4);
  EXPECT_NEAR(CorrectFov(70.0f, wide, true, false), 86.07, 0.01);
  // Narrower than 4:3 narrows the view (ratio 0.9375).
  EXPECT_NEAR(CorrectFov(70.0f, 1.25f, true, false), ReferenceFov(70.0, 1.25), 1e-4);
  EXPECT_LT(CorrectFov(70.0f, 1.25f, true, false), 70.0f);
  EXPECT_EQ(CorrectFov(70.0f, 4.0f / 3.0f, true, false), 70.0f);
  // 1.33336 is within 1e-4 of 4/3.
  EXPECT_EQ(CorrectFov(70.0f, 1.33336f, true, false), 70.0f);  // within the 1e-4 dead band
  // FOVs at or outside (1, 170) and NaN pass through.
  EXPECT_EQ(CorrectFov(1.0f, wide, true, false), 1.0f);
  EXPECT_EQ(CorrectFov(170.0f, wide, true, false), 170.0f);
  EXPECT_TRUE(std::isnan(CorrectFov(NAN, wide, true, false)));
  // Results clamp to 170.
  EXPECT_EQ(CorrectFov(160.0f, 4.0f, true, false), 170.0f);
  // 1.5 lies just inside the pass-through range, so it is still corrected.
  EXPECT_NEAR(CorrectFov(1.5f, 1.0f, true, false), ReferenceFov(1.5, 1.0), 1e-4);
  // Stock while inactive or in a cutscene.
  EXPECT_EQ(CorrectFov(70.0f, wide, false, false), 70.0f);
  EXPECT_EQ(CorrectFov(70.0f, wide, true, true), 70.0f);
  // The letterbox narrows 16:9 to 5:3.
  EXPECT_NEAR(LetterboxAspect(wide), wide * 0.9375f, 1e-6);
}

// ---- the game around it ----

class WidescreenTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // stock_ answers for the game's own CalculateAspectRatio and counts its calls in stock_.calls.
    sim::RegisterStockCalculateAspectRatio(*game_, stock_);
    sim::SetScreenSize(*game_, 1920, 1080);
    PutF32(kFov, 70.0f);
  }
  // One game-process frame of the correction at the host clock.
  void Frame() {
    core::FrameContext f;
    // The tick comes from the host clock, which AdvanceTickMs moves; the frame count and the
    // delays below depend on Frame calls at this tick.
    f.tickMs = platform::TickCount64();
    ApplyWidescreenSettings(f);
  }
  void Frames(int n, uint64_t msEach = 0) {
    for (int i = 0; i < n; ++i) {
      if (msEach) platform::host::AdvanceTickMs(msEach);
      Frame();
    }
  }
  // The 32-bit absolute operand at a site. ValueBehind reads the float it points at, which is the
  // value the patched fmul multiplies by.
  uint32_t OperandAt(uint32_t site) const { return game_->ReadU32(site); }
  float ValueBehind(uint32_t operandSite) const { return F32(OperandAt(operandSite)); }
  // The first site stands for all of its kind, since every site of one kind points at one shared
  // value.
  float HudScale() const { return ValueBehind(BuiltInWidescreenTables().hudSites[0]); }
  float CorrectedFov() const { return ValueBehind(BuiltInWidescreenTables().fovSites[0]); }
  // Calls the game code through the i-th patched aspect call site.
  float Aspect(uint32_t i = 0) { return sim::CallAspectSite(*game_, BuiltInWidescreenTables().aspectCalls[i]); }

  sim::StockAspectFake stock_;
};

TEST_F(WidescreenTest, InstallsAndCorrectsAWideScreen) {
  Frame();
  ASSERT_TRUE(Display().widescreen.installed);
  // 127 HUD, 6 FOV and 5 aspect sites plus the SetFOV entry make 139 patched places.
  EXPECT_EQ(LogWith("Widescreen"),
            std::vector<std::string>{
                "Widescreen: installed on 1.0 EN, all sites verified; patched: 127 HUD/radar 1/640 operands, 6 FOV "
                "operands (view window + frustum), 5 CalculateAspectRatio calls and CDraw::SetFOV; vcmp-game.dll not "
                "loaded"});
  sim::DrawViewPass(*game_, 70.0f);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(Aspect(i), 1920.0f / 1080.0f);
  EXPECT_FLOAT_EQ(F32(kAspectRatio), 1920.0f / 1080.0f);
  EXPECT_EQ(F32(kFov), 70.0f);
  EXPECT_NEAR(CorrectedFov(), 86.07, 0.01);
  EXPECT_FLOAT_EQ(HudScale(), 0.75f / 640.0f);
  // The plug-in answers every aspect call itself, so the game's own CalculateAspectRatio never
  // runs.
  EXPECT_EQ(stock_.calls, 0u);
  // Every HUD operand reads one value, every FOV operand another.
  for (uint32_t site : BuiltInWidescreenTables().hudSites)
    EXPECT_EQ(OperandAt(site), OperandAt(BuiltInWidescreenTables().hudSites[0]));
  for (uint32_t site : BuiltInWidescreenTables().fovSites)
    EXPECT_EQ(OperandAt(site), OperandAt(BuiltInWidescreenTables().fovSites[0]));
  // SetFOV keeps the game's value and corrects the view.
  sim::CallSetFov(*game_, 60.0f);
  EXPECT_EQ(F32(kFov), 60.0f);
  EXPECT_NEAR(CorrectedFov(), ReferenceFov(60.0, 1920.0 / 1080.0), 1e-4);
}

TEST_F(WidescreenTest, SummaryAtThe120thFrame) {
  // The install frame counts as frame 1, so after 118 more the count is 119 and no summary is
  // logged yet.
  Frame();
  sim::DrawViewPass(*game_, 70.0f);
  Frames(118);
  EXPECT_TRUE(LogWith("Widescreen: 1920").empty());
  Frame();
  // 1/853 is the rounded reciprocal of the HUD scale, and the FOV values are shown to one decimal.
  EXPECT_EQ(LogWith("Widescreen: 1920"),
            std::vector<std::string>{
                "Widescreen: 1920x1080 aspect 1.778, aspect-correct: HUD x-scale 1/853, FOV 70.0 -> 86.1 (Hor+)"});
  // Unchanged: no second line; a new screen size: a new one.
  Frames(120);
  EXPECT_EQ(LogWith("Widescreen: 1").size(), 1u);
  sim::SetScreenSize(*game_, 1024, 768);
  sim::DrawViewPass(*game_, 70.0f);
  Frames(120);
  EXPECT_EQ(LogWith("Widescreen: 1024"),
            std::vector<std::string>{
                "Widescreen: 1024x768 aspect 1.333, aspect-correct: HUD x-scale 1/640, FOV 70.0 -> 70.0 (Hor+)"});
}

TEST_F(WidescreenTest, ScreensAndGameStates) {
  struct Case {
    const char* name;
    int32_t w, h;
    uint8_t prefsWide, letterbox, cutscene, menu;
    float aspect;      // what the aspect calls return
    float hudScale;    // what the HUD operands read
    double fov;        // what the FOV operands read for SetFOV(70)
    bool stockCalled;  // the game's own CalculateAspectRatio answered
  };
  const float wide = 1920.0f / 1080.0f;
  // The game's own option hands the work to stock code (16:9, stock HUD, FOV 70). The letterbox
  // narrows the aspect but not the HUD scale. A cutscene keeps the aspect and HUD but not the FOV
  // correction, and the menu keeps the FOV correction but gives a stock HUD.
  const Case cases[] = {
      {"16:9", 1920, 1080, 0, 0, 0, 0, wide, 0.75f / 640.0f, ReferenceFov(70.0, wide), false},
      {"5:4", 1280, 1024, 0, 0, 0, 0, 1.25f, 1.0f / 640.0f, ReferenceFov(70.0, 1.25), false},
      {"4:3", 1024, 768, 0, 0, 0, 0, 4.0f / 3.0f, 1.0f / 640.0f, 70.0, false},
      {"no size", 0, 0, 0, 0, 0, 0, 1.3333334f, 1.0f / 640.0f, 70.0, false},
      {"negative", -5, 768, 0, 0, 0, 0, 1.3333334f, 1.0f / 640.0f, 70.0, false},
      {"very wide", 10000, 100, 0, 0, 0, 0, 4.0f, 1.0f / 3.0f / 640.0f, ReferenceFov(70.0, 4.0), false},
      {"letterbox", 1920, 1080, 0, 1, 0, 0, wide * 1.6666666f / 1.7777778f, 0.75f / 640.0f,
       ReferenceFov(70.0, wide * 1.6666666f / 1.7777778f), false},
      {"game's option", 1920, 1080, 1, 0, 0, 0, 16.0f / 9.0f, 1.0f / 640.0f, 70.0, true},
      {"cutscene", 1920, 1080, 0, 0, 1, 0, wide, 0.75f / 640.0f, 70.0, false},
      {"menu", 1920, 1080, 0, 0, 0, 1, wide, 1.0f / 640.0f, ReferenceFov(70.0, wide), false},
  };
  // One install before the loop; each case only changes the game bytes and runs a view pass.
  Frame();
  ASSERT_TRUE(Display().widescreen.installed);
  for (const Case& c : cases) {
    sim::SetScreenSize(*game_, c.w, c.h);
    PutU8(kPrefsWide, c.prefsWide);
    PutU8(kLetterbox, c.letterbox);
    PutU8(kCutscene, c.cutscene);
    PutU8(kMenuActive, c.menu);
    stock_.calls = 0;
    sim::DrawViewPass(*game_, 70.0f);
    EXPECT_FLOAT_EQ(Aspect(), c.aspect) << c.name;
    EXPECT_FLOAT_EQ(F32(kAspectRatio), c.aspect) << c.name;
    EXPECT_FLOAT_EQ(HudScale(), c.hudScale) << c.name;
    EXPECT_NEAR(CorrectedFov(), c.fov, 1e-4) << c.name;
    EXPECT_EQ(stock_.calls > 0, c.stockCalled) << c.name;
  }
}

TEST_F(WidescreenTest, GameOptionOnMakesTheSummaryStock) {
  PutU8(kPrefsWide, 1);
  Frame();
  sim::DrawViewPass(*game_, 70.0f);
  // Install frame plus 119 makes 120 frames, enough for one summary line.
  Frames(119);
  EXPECT_EQ(LogWith("Widescreen: 1920"),
            std::vector<std::string>{"Widescreen: 1920x1080 aspect 1.778, stock: HUD x-scale 1/640, FOV 70.0 -> 70.0 "
                                     "(Hor+); the game's own Widescreen option is ON, so stock"});
}

TEST_F(WidescreenTest, LetterboxFollowsVcmpsRelocation) {
  // The VC:MP module maps its own letterbox flag; pointing kLetterboxOperand at it makes the
  // aspect code read that flag instead.
  const uintptr_t vcmp = sim::AddSyntheticVcmpModule(0, 0);
  const uintptr_t flag = sim::MapVcmpLetterboxFlag(vcmp);
  ASSERT_NE(flag, 0u);
  game_->WriteU32(kLetterboxOperand, static_cast<uint32_t>(flag));
  Frame();
  const float wide = 1920.0f / 1080.0f;
  *reinterpret_cast<uint8_t*>(flag) = 1;
  PutU8(kLetterbox, 0);
  // The relocated flag is set and the stock one clear, so the letterbox aspect applies.
  EXPECT_FLOAT_EQ(Aspect(), wide * 1.6666666f / 1.7777778f);
  // The stock flag no longer counts once the operand moved.
  *reinterpret_cast<uint8_t*>(flag) = 0;
  PutU8(kLetterbox, 1);
  EXPECT_FLOAT_EQ(Aspect(), wide);
  // Any other operand counts as clear.
  game_->WriteU32(kLetterboxOperand, static_cast<uint32_t>(flag + 4));
  *reinterpret_cast<uint8_t*>(flag) = 1;
  // At flag+4 the operand matches neither known flag, so the set byte is ignored.
  EXPECT_FLOAT_EQ(Aspect(), wide);
}

// ---- the install ----

struct Written {
  uint32_t at;
  uint32_t length;
};

// The sites the install writes for the switches.
std::vector<Written> ExpectedWrites(bool hud, bool view) {
  // An aspect call's rel32 starts one byte after its opcode, and the SetFOV entry takes a
  // five-byte jump.
  const WidescreenTables& t = BuiltInWidescreenTables();
  std::vector<Written> out;
  if (hud)
    for (uint32_t s : t.hudSites) out.push_back({s, 4});
  if (view) {
    for (uint32_t s : t.fovSites) out.push_back({s, 4});
    for (uint32_t s : t.aspectCalls) out.push_back({s + 1, 4});
    out.push_back({kSetFov, 5});
  }
  return out;
}

TEST_F(WidescreenTest, SwitchesWriteExactlyTheirSites) {
  struct Case {
    const char* hud;
    const char* view;
  } cases[] = {{"1", "1"}, {"1", "0"}, {"0", "1"}, {"7", "1"}};
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    // Restart gives a fresh plug-in state so the install runs again on the restored image.
    Restart();
    Ini("Display", "WidescreenHud", c.hud);
    Ini("Display", "WidescreenView", c.view);
    const std::vector<uint8_t> before = game_->Snapshot();
    Frame();
    ASSERT_TRUE(Display().widescreen.installed) << c.hud << c.view;
    const std::vector<uint8_t> after = game_->Snapshot();
    const bool hud = std::string(c.hud) != "0", view = std::string(c.view) != "0";
    std::set<uint32_t> allowed;
    for (const Written& w : ExpectedWrites(hud, view))
      for (uint32_t i = 0; i < w.length; ++i) allowed.insert(w.at + i);
    // Every changed byte must lie inside one of the expected write ranges.
    for (size_t i = 0; i < before.size(); ++i) {
      const uint32_t at = static_cast<uint32_t>(sim::kImageBase + i);
      if (before[i] != after[i]) {
        EXPECT_TRUE(allowed.count(at)) << std::hex << at << " " << c.hud << c.view;
      }
    }
    const WidescreenTables& t = BuiltInWidescreenTables();
    const uint32_t hudValue = game::AddrOf(&Display().widescreen.values->hudScaleX);
    const uint32_t fovValue = game::AddrOf(&Display().widescreen.values->correctedFov);
    // Each site points at the plug-in's value exactly when its switch is on.
    for (uint32_t s : t.hudSites) EXPECT_EQ(OperandAt(s) == hudValue, hud) << std::hex << s;
    for (uint32_t s : t.fovSites) EXPECT_EQ(OperandAt(s) == fovValue, view) << std::hex << s;
    for (uint32_t s : t.aspectCalls)
      EXPECT_EQ(game::CallDestinationOf(s, game_->At(s)) == ComputeAspectRatioEntryAddress(), view);
    EXPECT_EQ(game::JumpDestinationOf(kSetFov, game_->At(kSetFov)) == SetFovEntryAddress(), view);
    // HUD only: the HUD scale follows the screen without any view call.
    if (hud && !view) {
      Frame();
      // With the view switch off, the HUD scale still follows the screen.
      EXPECT_FLOAT_EQ(HudScale(), 0.75f / 640.0f);
    }
  }
}

TEST_F(WidescreenTest, OffWritesAndVerifiesNothing) {
  struct Case {
    const char* key;
    const char* value;
    const char* key2;
    const char* value2;
  } cases[] = {{"Widescreen", "0", nullptr, nullptr}, {"WidescreenHud", "0", "WidescreenView", "0"}};
  for (const Case& c : cases) {
    Restart();
    platform::host::ClearProtectCalls();
    Ini("Display", c.key, c.value);
    if (c.key2) Ini("Display", c.key2, c.value2);
    // A broken site would fail a verification; none runs.
    game_->Write(BuiltInWidescreenTables().hudSites[0] - 1, {0x90});
    const std::vector<uint8_t> before = game_->Snapshot();
    Frames(240);
    EXPECT_EQ(before, game_->Snapshot());
    EXPECT_TRUE(platform::host::ProtectCalls().empty());
    EXPECT_FALSE(Display().widescreen.installed);
    EXPECT_FALSE(Display().widescreen.unavailable);
    game_->Write(BuiltInWidescreenTables().hudSites[0] - 1, {0x0D});
  }
  EXPECT_EQ(LogWith("Widescreen").back(),
            "Widescreen off ([Display] Widescreen=0, or WidescreenHud=0 and WidescreenView=0); nothing patched, stock "
            "4:3 HUD and FOV");
}

TEST_F(WidescreenTest, EachBrokenCheckRefusesWithItsMessage) {
  struct Case {
    uint32_t at;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // When the changed byte comes before the operand, the message names the operand's own site.
  // Writing 0x4C1B18 reports site 0x4C1B1A, which still holds 0x68FD14, so the instruction bytes
  // are what failed.
  std::vector<Case> cases = {
      {0x556770, {0x78, 0x56, 0x34, 0x12}, "Hud 1/640 site 0x556770 is not fmul [0x697A70] (holds 0x12345678)"},
      {0x4C1B18, {0xD9}, "Radar 1/640 site 0x4C1B1A is not fmul [0x68FD14] (holds 0x68FD14)"},
      {0x42A54A, {0x0C}, "Darkel 1/640 site 0x42A54B is not fmul [0x6874E4] (holds 0x6874E4)"},
      {0x42F2F6, {0x0E}, "Garages 1/640 site 0x42F2F7 is not fmul [0x6876E4] (holds 0x6876E4)"},
      {0x4A646D, {0, 0, 0, 0}, "main 1/640 in Render2dStuff site 0x4A646D is not fmul [0x68E5C0] (holds 0x0)"},
      {0x5FA15E, {0xC0, 0xD9}, "MusicManager 1/640 site 0x5FA15E is not fmul [0x6CD9BC] (holds 0x6CD9C0)"},
      {0x46C3F2, {0x5C}, "FOV site 0x46C3F2 is not fmul [CDraw::ms_fFOV] (holds 0x69665C)"},
      {0x4A72D5, {0xD9}, "FOV site 0x4A72D7 is not fmul [CDraw::ms_fFOV] (holds 0x696658)"},
      {0x4A5F95, {0xE9}, "aspect call 0x4A5F95 does not call CDraw::CalculateAspectRatio"},
      {0x4A72C9, {0x00}, "aspect call 0x4A72C8 does not call CDraw::CalculateAspectRatio"},
  };
  // One case for each byte of the stock SetFOV, each flipped by 0x40.
  for (uint32_t i = 0; i < sizeof(kStockSetFov); ++i)
    cases.push_back(
        {kSetFov + i, {static_cast<uint8_t>(kStockSetFov[i] ^ 0x40)}, "CDraw::SetFOV 0x54A2E0 is not stock"});
  const std::string aspectMessage =
      "CDraw::CalculateAspectRatio 0x54A270 does not read m_PrefsUseWideScreen / ms_fAspectRatio / m_WideScreenOn as "
      "expected";
  for (uint32_t i = 0; i < sizeof(kStockCalculateAspectRatio); ++i)
    cases.push_back({0x54A270 + i, {static_cast<uint8_t>(kStockCalculateAspectRatio[i] ^ 0x40)}, aspectMessage});
  // The two bytes just before kLetterboxOperand belong to the CalculateAspectRatio check too.
  cases.push_back({kLetterboxOperand - 2, {0x81}, aspectMessage});
  cases.push_back({kLetterboxOperand - 1, {0x3C}, aspectMessage});

  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    Restart();
    platform::host::ClearProtectCalls();
    std::vector<uint8_t> saved(game_->At(c.at), game_->At(c.at) + c.bytes.size());
    game_->Write(c.at, c.bytes.data(), c.bytes.size());
    const std::vector<uint8_t> before = game_->Snapshot();
    // Three frames still give exactly one refusal line, so a refused install is not retried.
    Frames(3);
    EXPECT_EQ(before, game_->Snapshot()) << c.message;
    EXPECT_TRUE(platform::host::ProtectCalls().empty()) << c.message;
    EXPECT_TRUE(Display().widescreen.unavailable);
    EXPECT_EQ(LogWith("Widescreen"),
              std::vector<std::string>{"Widescreen: not installed, nothing written: " + c.message});
    game_->Write(c.at, saved.data(), saved.size());
  }
}

TEST_F(WidescreenTest, OwnTablesCatchNeighboursOfVcmpPatchesAndCountMismatches) {
  const uint32_t site = 0x556770;
  const WidescreenSiteGroup groups[] = {{0x697A70, 1, "Hud 1/640"}};
  const uint32_t sites[] = {site};
  struct Case {
    int32_t vcmpOffset;  // VC:MP patch site - HUD site
    bool next;
  } cases[] = {{-8, false}, {-7, true}, {0, true}, {11, true}, {12, false}};
  for (const Case& c : cases) {
    const uint32_t vcmp[] = {static_cast<uint32_t>(static_cast<int32_t>(site) + c.vcmpOffset)};
    // The fields are the groups, the HUD sites, empty FOV and aspect tables, the VC:MP patch sites
    // and the expected HUD count.
    const WidescreenTables t{groups, sites, {}, {}, vcmp, 1};
    std::string message;
    EXPECT_EQ(VerifyWidescreenSites(t, message), !c.next) << c.vcmpOffset;
    if (c.next) {
      EXPECT_EQ(message, "HUD site 0x556770 is next to a VC:MP patch");
    }
  }
  // An expected count of 2 against one listed site fails.
  const WidescreenTables more{groups, sites, {}, {}, {}, 2};
  std::string message;
  EXPECT_FALSE(VerifyWidescreenSites(more, message));
  EXPECT_EQ(message, "HUD table count mismatch");
  // A group that claims more sites than the table holds.
  const WidescreenSiteGroup tooMany[] = {{0x697A70, 2, "Hud 1/640"}};
  // The count is 2 here, yet a group claiming 2 sites over a one-site table fails the same way.
  const WidescreenTables short_{tooMany, sites, {}, {}, {}, 2};
  EXPECT_FALSE(VerifyWidescreenSites(short_, message));
  EXPECT_EQ(message, "HUD table count mismatch");
  std::string ok;
  EXPECT_TRUE(VerifyWidescreenSites(BuiltInWidescreenTables(), ok)) << ok;
}

TEST_F(WidescreenTest, UnreadableSiteRefusesWithoutReading) {
  // The page holding the radar site 0x4C1B1A is uncommitted, so the message says "unreadable
  // memory" instead of a value.
  game_->Uncommit(0x4C1000, 0x1000);
  Frame();
  EXPECT_TRUE(Display().widescreen.unavailable);
  EXPECT_EQ(LogWith("Widescreen").back(),
            "Widescreen: not installed, nothing written: Radar 1/640 site 0x4C1B1A is not fmul [0x68FD14] (holds "
            "unreadable memory)");
}

TEST_F(WidescreenTest, ProtectionFailureAtEachTargetRollsBack) {
  const std::vector<uint8_t> image = game_->Snapshot();
  // Count the protection changes of a good install first.
  platform::host::ClearProtectCalls();
  Frame();
  ASSERT_TRUE(Display().widescreen.installed);
  // Each change is a pair, make writable then restore, so half the calls count the changes; 139 is
  // the number of patched places.
  const size_t changes = platform::host::ProtectCalls().size() / 2;
  ASSERT_GE(changes, 139u);
  for (size_t failAt = 0; failAt < changes; ++failAt) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    Restart();
    platform::host::ClearProtectCalls();
    platform::host::FailProtectionChangeAfter(failAt);
    Frame();
    platform::host::ClearProtectionFailures();
    ASSERT_EQ(image, game_->Snapshot()) << failAt;
    EXPECT_TRUE(Display().widescreen.unavailable);
    EXPECT_FALSE(Display().widescreen.installed);
    const auto& calls = platform::host::ProtectCalls();
    // Failing change k leaves k opened sites, the failed call and k restores in reverse order. For
    // k=2: calls[3] matches calls[1] and calls[4] matches calls[0].
    ASSERT_EQ(calls.size(), 2 * failAt + 1) << failAt;
    for (size_t i = 0; i < failAt; ++i) EXPECT_EQ(calls[failAt + 1 + i].address, calls[failAt - 1 - i].address);
    EXPECT_EQ(LogWith("Widescreen").back(), "Widescreen: not installed, cannot make the sites writable");
    // Never tried again.
    Frames(2);
    EXPECT_EQ(platform::host::ProtectCalls().size(), 2 * failAt + 1);
  }
}

TEST_F(WidescreenTest, OnlyOnTheRetailBuild) {
  // With the retail flag false, nothing is verified or written, and one line is logged.
  profiles::Verified().IsRetailExecutable = false;
  const std::vector<uint8_t> before = game_->Snapshot();
  Frames(3);
  EXPECT_EQ(before, game_->Snapshot());
  EXPECT_EQ(LogWith("Widescreen"),
            std::vector<std::string>{
                "Widescreen: not installed - 1.0 EN only for now; this executable keeps the stock 4:3 HUD and FOV"});
}

// ---- the re-check ----

TEST_F(WidescreenTest, ARewrittenSiteDisengagesAtTheNext120thFrame) {
  const WidescreenTables& t = BuiltInWidescreenTables();
  struct Case {
    uint32_t at;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {t.hudSites[126], {0x70, 0x7A, 0x69, 0x00}, "HUD site 0x5FA15E was rewritten after install (holds 0x697A70)"},
      {t.hudSites[39], {0x11, 0x22, 0x33, 0x44}, "HUD site 0x55942A was rewritten after install (holds 0x44332211)"},
      {t.fovSites[3], {0x58, 0x66, 0x69, 0x00}, "FOV site 0x4A5F3F was rewritten after install (holds 0x696658)"},
      {t.aspectCalls[2] + 1, {0x00, 0x00, 0x00, 0x00}, "aspect call 0x4A5F95 was rewritten after install"},
      {t.aspectCalls[4], {0xE9}, "aspect call 0x4A72C8 was rewritten after install"},
      {kSetFov, {0xD9}, "CDraw::SetFOV entry was rewritten after install"},
      {kSetFov + 2, {0x00}, "CDraw::SetFOV entry was rewritten after install"},
  };
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    Restart();
    Frame();
    ASSERT_TRUE(Display().widescreen.installed);
    sim::DrawViewPass(*game_, 70.0f);
    // The install frame plus 10 makes 11, and the 108 frames after the write bring the count to
    // 119.
    Frames(10);
    // Another module's write; the aspect calls keep reaching the plug-in's
    // entry through a rewritten HUD or FOV operand.
    const uint32_t aspectEntrySite = t.aspectCalls[0];
    game_->Write(c.at, c.bytes.data(), c.bytes.size());
    Frames(108);
    EXPECT_TRUE(LogWith("Widescreen: disengaged").empty()) << c.message;
    Frame();  // the 120th
    EXPECT_EQ(LogWith("Widescreen: disengaged"),
              std::vector<std::string>{"Widescreen: disengaged (stock 4:3 scaling and FOV from now on): " + c.message});
    // 240 more frames keep a single disengage line.
    Frames(240);
    EXPECT_EQ(LogWith("Widescreen: disengaged").size(), 1u);
    // Stock from now on, through the code that still points at the plug-in.
    stock_.calls = 0;
    // After disengaging, the plug-in's aspect entry passes through to the stock 4:3 answer,
    // calling the game's code once.
    EXPECT_FLOAT_EQ(sim::CallAspectSite(*game_, aspectEntrySite), 4.0f / 3.0f);
    EXPECT_EQ(stock_.calls, 1u);
    // Only when the SetFOV jump is intact does the corrected copy simply follow ms_fFOV.
    if (game::JumpDestinationOf(kSetFov, game_->At(kSetFov)) == SetFovEntryAddress()) {
      sim::CallSetFov(*game_, 55.0f);
      EXPECT_EQ(F32(kFov), 55.0f);
      EXPECT_EQ(Display().widescreen.values->correctedFov, 55.0f);
    }
    EXPECT_EQ(Display().widescreen.values->hudScaleX, 1.0f / 640.0f);
  }
}

TEST_F(WidescreenTest, AllVerifiedWithVcmpOnceSettled) {
  struct Case {
    const char* hud;
    uint32_t n;
  } cases[] = {{"1", 139}, {"0", 12}};
  const std::vector<uint8_t> image = game_->Snapshot();
  for (const Case& c : cases) {
    game_->Write(sim::kImageBase, image.data(), image.size());
    Restart();
    platform::host::ForgetLoadedModule(L"vcmp-game.dll");
    Ini("Display", "WidescreenHud", c.hud);
    const uint64_t install = platform::TickCount64();
    Frame();
    ASSERT_TRUE(Display().widescreen.installed);
    // 30 frames a second: VC:MP loads 5 s after the install.
    uint64_t seenAt = 0;
    uint64_t loggedAt = 0;
    // 33 ms a frame for 30 seconds. The module appears at frame 153, the first tick 5000 ms past
    // the install, since (153-1)·33 = 5016.
    for (int frame = 2; frame <= 30 * 30; ++frame) {
      platform::host::AdvanceTickMs(33);
      const uint64_t now = platform::TickCount64();
      if (seenAt == 0 && now - install >= 5000) {
        sim::AddSyntheticVcmpModule(0, 0);
        seenAt = 1;
      }
      const size_t before = LogWith("Widescreen: all").size();
      Frame();
      // seenAt becomes the tick of the next frame divisible by 120 after loading: frame 240, 7887
      // ms after install in the example.
      if (seenAt == 1 && frame % 120 == 0) seenAt = now;
      if (LogWith("Widescreen: all").size() > before) loggedAt = now;
    }
    ASSERT_NE(loggedAt, 0u) << c.hud;
    // The all-verified line comes at least 10 s after that frame and within one more 120-frame
    // interval of 3960 ms.
    EXPECT_GE(loggedAt - seenAt, 10000u);
    EXPECT_LT(loggedAt - seenAt, 10000u + 120 * 33);
    EXPECT_EQ(LogWith("Widescreen: all"),
              std::vector<std::string>{"Widescreen: all " + std::to_string(c.n) +
                                       " patched sites still verified with vcmp-game.dll initialised; "
                                       "TheCamera.m_WideScreenOn operand 0x7E46F5"});
    // Unloaded so the next case starts without vcmp-game.dll.
    platform::host::ForgetLoadedModule(L"vcmp-game.dll");
  }
}

}  // namespace
