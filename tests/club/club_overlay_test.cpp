// The club overlay: its virtual screen, the behaviour labels, its gates, the
// two lines and the labels it draws, and the font state it gives back.
#include "club/club_overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "club/state.h"
#include "game/addresses.h"
#include "game/binding.h"
#include "game/hud.h"
#include "platform/host/host_platform.h"
#include "profiles/verified_build.h"
#include "tests/support/club_world.h"
#include "tests/support/plugin_state.h"

namespace {

using club::ActorRecord;
using club::Club;

// The expected values follow s = height / 480, capped at width / 640, and v = height / 448, with
// an offset that centres 640 × s: for 1600 x 900 it is (1600 − 1200) / 2 = 200. At 1024 x 1024 the
// width caps s at 1.6; a width of 0 or −5 gives s = 1 and no offset.
TEST(ClubOverlay, VirtualScreen) {
  struct Case {
    float width, height, s, v, offset;
  } cases[] = {
      {1600, 900, 1.875f, 2.0089f, 200.0f}, {640, 480, 1.0f, 1.0714f, 0.0f},   {0, 0, 1.0f, 1.0714f, 0.0f},
      {1920, 1080, 2.25f, 2.4107f, 240.0f}, {1024, 1024, 1.6f, 2.2857f, 0.0f}, {-5, 900, 1.0f, 2.0089f, 0.0f},
  };
  for (const Case& c : cases) {
    const club::ClubOverlayMetrics m = club::ComputeClubOverlayMetrics(c.width, c.height);
    EXPECT_NEAR(m.s, c.s, 1e-4f) << c.width << "x" << c.height;
    EXPECT_NEAR(m.v, c.v, 1e-4f) << c.width << "x" << c.height;
    EXPECT_NEAR(m.xOffset, c.offset, 1e-3f) << c.width << "x" << c.height;
  }
}

// Ids with no label, including 0, −1, 224 and 233, read "Idle"; 226 and 232 both read "sway".
TEST(ClubOverlay, BehaviourLabels) {
  const std::pair<int32_t, std::u16string> cases[] = {
      {3, u"stand"},     {9, u"tired"},   {11, u"chat"},  {152, u"scratch"}, {153, u"look"},
      {221, u"arms up"}, {223, u"shout"}, {225, u"clap"}, {226, u"sway"},    {232, u"sway"},
      {233, u"Idle"},    {0, u"Idle"},    {224, u"Idle"}, {-1, u"Idle"},
  };
  for (const auto& [anim, label] : cases) EXPECT_EQ(club::BehaviourLabel(anim), label) << anim;
}

// The club's world on a 1600 x 900 screen, the player in the room and every
// label point projected to (400, 300).
struct OverlayWorld : ::testing::Test {
  clubworld::ClubWorld world{20};
  CPed* player = nullptr;

  void SetUp() override {
    Club().LocalCrowd = 1;
    Club().PlayerInClubRoom = 1;
    world.SetScreen(1600, 900);
    player = world.AddPlayer({480.0f, -70.0f, 10.4f});
    // The registered function ignores the world point and returns true, so every label lands at
    // one spot and only text, order and colour are compared.
    world.game().RegisterFunction<bool(const game::RwV3d*, game::RwV3d*, float*, float*, bool)>(
        game::En10(game::Sym::WorldToScreen), [](const game::RwV3d*, game::RwV3d* out, float* w, float* h, bool) {
          *out = {400.0f, 300.0f, 10.0f};
          *w = *h = 1.0f;
          return true;
        });
  }
  std::vector<std::string> Prints() const {
    std::vector<std::string> prints;
    for (const std::string& call : world.HudCalls())
      if (call.rfind("PrintString", 0) == 0) prints.push_back(call);
    return prints;
  }
};

TEST_F(OverlayWorld, LinesLabelsAndTheFontStateGivenBack) {
  // No choreography has started, so the label names the dance: "strip D [229]".
  ActorRecord dancer;
  dancer.model = 40;
  dancer.danceAnim = 229;
  dancer.ped = world.AddPed(40);
  dancer.handle = world.HandleOf(dancer.ped);
  ActorRecord clapping = dancer;
  clapping.ped = world.AddPed(41);
  clapping.handle = world.HandleOf(clapping.ped);
  // Once choreography has started, the label comes from the current animation; 225 reads "clap".
  clapping.choreoStarted = 1;
  clapping.currentAnim = 225;
  ActorRecord stale = dancer;
  stale.ped = world.AddPed(42);
  stale.handle = world.HandleOf(stale.ped);
  // The freed slot makes this record stale, so no third label is expected.
  world.FreeSlot(stale.ped);
  Club().ClubActors = {dancer, clapping, stale};

  uint8_t* details = reinterpret_cast<uint8_t*>(game::Resolve(game::Sym::FontDetails));
  // The first byte is marked before the snapshot, so the check at the end shows the bytes came
  // back unchanged.
  details[0] = 17;
  const std::vector<uint8_t> before(details, details + kFontDetailsKnownBytes);

  club::OnDrawClubOverlay();
  const std::vector<std::string> calls = world.HudCalls();
  ASSERT_FALSE(calls.empty());
  // The font is set up once, then the hint line is printed. The expected numbers match base values
  // times s = 1.875 and v ≈ 2.0089: 0.31 × s ≈ 0.581, 0.55 × v ≈ 1.105, a centre width of 590 × s
  // = 1106.25, x = 200 + 320 × s = 800 and y = 8 × v ≈ 16.071.
  EXPECT_EQ(
      std::vector<std::string>(calls.begin(), calls.begin() + 12),
      (std::vector<std::string>{"SetFontStyle 1", "SetScale 0.581 1.105", "SetJustifyOff", "SetRightJustifyOff",
                                "SetBackgroundOff", "SetPropOn", "CentreOn", "SetCentreSize 1106.250",
                                "SetDropShadowPosition 1", "SetDropColor (0,0,0,220)", "SetColor (230,230,230,255)",
                                "PrintString 800.000 16.071 strip C [228]  |  F12: dance  |  Shift+F12: next dance"}));
  // The second line sits at y = 21 × 2.0089 ≈ 42.188, followed by one label for each live actor in
  // ClubActors order.
  EXPECT_EQ(Prints(), (std::vector<std::string>{
                          "PrintString 800.000 16.071 strip C [228]  |  F12: dance  |  Shift+F12: next dance",
                          "PrintString 800.000 42.188 F1: panel  |  F2: taxi  |  F11: Quorlatine  |  T: chat  |  "
                          "/stageview  /boothview  /club",
                          "PrintString 400.000 300.000 strip D [229]",
                          "PrintString 400.000 300.000 clap",
                      }));
  // Labels use a narrower centre width: 230 × 1.875 = 431.25.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetCentreSize 431.250"), calls.end());
  EXPECT_EQ(calls.back(), "DrawFonts");
  EXPECT_EQ(std::vector<uint8_t>(details, details + kFontDetailsKnownBytes), before);

  // Hints hidden, the player dancing: no lines, the labels and the player's.
  world.ClearHudCalls();
  // The player's label names the selected dance, 231, and is drawn in its own pink colour, which
  // is checked below.
  Club().control.hideHints = 1;
  Club().control.danceRequested = 1;
  Club().control.selectedDance = 231;
  club::OnDrawClubOverlay();
  EXPECT_EQ(Prints(),
            (std::vector<std::string>{"PrintString 400.000 300.000 strip D [229]", "PrintString 400.000 300.000 clap",
                                      "PrintString 400.000 300.000 strip F [231]"}));
  EXPECT_NE(std::find(world.HudCalls().begin(), world.HudCalls().end(), "SetColor (255,135,215,255)"),
            world.HudCalls().end());

  // Labels off: only the lines.
  world.ClearHudCalls();
  Club().control.hideHints = 0;
  Club().control.danceLabels = 0;
  club::OnDrawClubOverlay();
  EXPECT_EQ(Prints().size(), 2u);
  // The dance request still set from above turns the first line into the stop hint.
  EXPECT_NE(Prints()[0].find("F12: STOP (or move)"), std::string::npos);
}

// Each case reopens all five gates, then closes one; any closed gate must leave the HUD untouched,
// font setup included.
TEST_F(OverlayWorld, Gates) {
  struct Case {
    const char* what;
    void (*set)(sim::ClubGame&);
  } cases[] = {
      {"another build", [](sim::ClubGame&) { profiles::Verified().IsRetailExecutable = false; }},
      {"LocalCrowd off", [](sim::ClubGame&) { Club().LocalCrowd = 0; }},
      {"out of the room", [](sim::ClubGame&) { Club().PlayerInClubRoom = 0; }},
      {"clean view", [](sim::ClubGame&) { Club().control.cleanView = 1; }},
      {"paused", [](sim::ClubGame& g) { g.game().Write(game::En10(game::Sym::TimerUserPause), {1}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset, a gate closed by an earlier case would stay closed and the later cases
    // would pass regardless.
    profiles::Verified().IsRetailExecutable = true;
    Club().LocalCrowd = 1;
    Club().PlayerInClubRoom = 1;
    Club().control.cleanView = 0;
    world.game().Write(game::En10(game::Sym::TimerUserPause), {0});
    c.set(world);
    world.ClearHudCalls();
    club::OnDrawClubOverlay();
    EXPECT_TRUE(world.HudCalls().empty());
  }
}

}  // namespace
